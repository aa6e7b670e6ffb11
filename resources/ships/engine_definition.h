#pragma once
// One engine model: performance, start-up, reliability and exhaust figures.
// Every factory call builds a new record owned by the caller; nothing is
// shared or cached. Of all fields only `thrust_rating` drives play (the
// ship's top engine speed); the rest feed read-outs.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace game {

struct EngineDefinition {
  enum EngineType : int { DRACO = 0, MERLIN = 1, RAPTOR = 2, SUPER_DRACO = 3, ION = 4, FUSION = 5 };

  EngineType engine_type = MERLIN;
  std::string engine_name = "Merlin";
  std::string manufacturer = "Stellar Dynamics";
  // Performance
  float thrust_rating = 1.0f;
  float efficiency = 1.0f;
  glm::vec2 throttle_range{0.4f, 1.0f};  // minimum, maximum throttle
  float gimbal_range = 5.0f;
  // Startup
  float startup_time = 3.0f;
  bool preburner_required = false;
  float turbopump_spinup = 1.5f;
  int ignition_sequence = 1;
  // Reliability
  float failure_rate = 0.02f;
  bool restart_capable = true;
  bool emergency_shutdown = true;
  // Effects
  glm::vec3 exhaust_color{1.0f, 0.7f, 0.3f};
  float exhaust_length = 1.0f;
  std::string sound_profile = "rumble";

  struct StartupStage {
    std::string name;
    float duration = 0.0f;
    std::string description;
  };

  // startup_time, plus 2 s for a preburner, plus the turbopump spin-up.
  float get_total_startup_time() const;
  // The ignition steps in order. The durations are independent of the total
  // above and need not add up to it.
  std::vector<StartupStage> get_startup_stages() const;

  static std::shared_ptr<EngineDefinition> get_draco();
  static std::shared_ptr<EngineDefinition> get_merlin();
  static std::shared_ptr<EngineDefinition> get_raptor();
  static std::shared_ptr<EngineDefinition> get_super_draco();
  static std::shared_ptr<EngineDefinition> get_ion();
  static std::shared_ptr<EngineDefinition> get_fusion();
  // Any value outside the six gives the Merlin model.
  static std::shared_ptr<EngineDefinition> get_by_type(int type);
};

}  // namespace game
