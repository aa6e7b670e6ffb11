#pragma once
// The ship's main engines: each with an integrity, a temperature, a power
// switch and the status that follows from them, and one thrust multiplier for
// the whole ship. Engines heat while the ship thrusts, wear when they
// overheat and fall to lower statuses as their integrity drops. A destroyed
// engine is never switched, repaired or processed again.
//
// The ship adds it as its child "EngineSystem" and calls
// `initialize_engines`; the owner is read through `EngineSystemShip` (an
// owner without it never thrusts). Engine ids outside the list are ignored;
// callers get the records as const views, never to change.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace game {

class EngineSystemShip;

class EngineSystem : public vz::Node {
 public:
  enum EngineStatus : int { ONLINE = 0, OFFLINE, DAMAGED, CRITICAL, DESTROYED };

  struct EngineData {
    int id = 0;
    std::string name;
    EngineStatus status = ONLINE;
    float integrity = 100.0f;
    float temperature = 0.0f;
    float thrust_output = 1.0f;
    bool is_manual_shutdown = false;
    float heat_rate = 5.0f;
    float cool_rate = 8.0f;
  };

  static constexpr float OVERHEAT_CRITICAL = 85.0f;
  static constexpr float OVERHEAT_DAMAGE = 95.0f;
  static constexpr float INTEGRITY_DAMAGED = 50.0f;
  static constexpr float INTEGRITY_CRITICAL = 25.0f;
  // A count beyond this is a caller's mistake, not a ship.
  static constexpr int MAX_ENGINES = 64;

  explicit EngineSystem(std::string name = "EngineSystem");

  vz::Signal<int, EngineStatus> engine_status_changed;
  vz::Signal<int> engine_failure;
  vz::Signal<float> thrust_changed;
  vz::Signal<int, float> engine_overheating;

  void initialize_engines(int count, vz::Node* parent_ship = nullptr);
  void set_engine_power(int engine_id, bool enabled);
  void damage_engine(int engine_id, float amount);
  void repair_engine(int engine_id, float amount);
  void emergency_shutdown(int engine_id) { set_engine_power(engine_id, false); }
  void emergency_shutdown_all();
  void restart_all();

  float get_total_thrust_multiplier() const;
  // nullptr for an id that names no engine.
  const EngineData* get_engine_status(int engine_id) const;
  const std::vector<EngineData>& get_all_engines() const { return engines_; }
  int get_online_count() const;
  vz::Variant get_status_summary() const;
  // The engine damaged, or -1 when none is left to damage.
  int damage_random_engine(float amount);

  static std::string engine_name(int count, int id);
  static const char* status_name(EngineStatus status);

 protected:
  void _process(double delta) override;

 private:
  EngineData* engine(int engine_id);
  bool ship_thrusting() const;

  vz::NodeRef<vz::Node> ship_;
  const EngineSystemShip* thrust_source_ = nullptr;  // the owner's side, valid while ship_ is
  std::vector<EngineData> engines_;
};

}  // namespace game
