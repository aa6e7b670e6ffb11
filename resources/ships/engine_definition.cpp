/*
 * Holds the figures of six engine models and works out their start-up times. Each factory passes
 * one brace list to make(), which copies it into a new record, and get_by_type chooses the factory
 * by number. The total time and the stage list are computed separately from the same three fields,
 * so a change to one does not carry over to the other.
 */
#include "resources/ships/engine_definition.h"

#include <algorithm>

namespace game {

namespace {

// One model's figures in the order the factories list them. The lists are positional, so moving a
// member shifts the values of all six; two swapped floats would still compile.
struct Figures {
  const char* name;
  const char* manufacturer;
  float thrust, efficiency, throttle_min, throttle_max, gimbal, startup;
  bool preburner;
  float spinup;
  int ignition;
  float failure_rate;
  bool restart;
  glm::vec3 exhaust;
  float exhaust_length;
  const char* sound;
};

std::shared_ptr<EngineDefinition> make(EngineDefinition::EngineType type, const Figures& f) {
  auto e = std::make_shared<EngineDefinition>();
  e->engine_type = type;
  e->engine_name = f.name;
  e->manufacturer = f.manufacturer;
  e->thrust_rating = f.thrust;
  e->efficiency = f.efficiency;
  e->throttle_range = {f.throttle_min, f.throttle_max};
  e->gimbal_range = f.gimbal;
  e->startup_time = f.startup;
  e->preburner_required = f.preburner;
  e->turbopump_spinup = f.spinup;
  e->ignition_sequence = f.ignition;
  e->failure_rate = f.failure_rate;
  e->restart_capable = f.restart;
  // Not part of Figures: each model built here can be shut down in an emergency.
  e->emergency_shutdown = true;
  e->exhaust_color = f.exhaust;
  e->exhaust_length = f.exhaust_length;
  e->sound_profile = f.sound;
  return e;
}

}  // namespace

float EngineDefinition::get_total_startup_time() const {
  // For the Raptor this is 8 + 2 + 3 = 13 seconds, and for the Merlin, which has no preburner, 3 +
  // 0 + 1.5 = 4.5.
  return startup_time + (preburner_required ? 2.0f : 0.0f) + turbopump_spinup;
}

// Leaves out the steps an engine does not need, so the list has two to five entries. The Raptor
// gets 3, 2, 1.5, 8 - 3 = 5 and 0.5, which add up to 12; the Draco gets only its ignition and the
// thrust check, 0.5 each.
std::vector<EngineDefinition::StartupStage> EngineDefinition::get_startup_stages() const {
  std::vector<StartupStage> stages;
  if (turbopump_spinup > 0.0f)
    stages.push_back({"Turbopump Spinup", turbopump_spinup, "Spinning up fuel and oxidizer turbopumps"});
  if (preburner_required) {
    stages.push_back({"Preburner Ignition", 2.0f, "Igniting fuel-rich preburner"});
    stages.push_back({"Ox Preburner", 1.5f, "Igniting oxidizer-rich preburner"});
  }
  // A spin-up longer than the start-up would leave a negative ignition.
  stages.push_back({"Main Ignition", std::max(0.0f, startup_time - turbopump_spinup), "Main chamber ignition sequence"});
  stages.push_back({"Verify Thrust", 0.5f, "Confirming stable combustion"});
  return stages;
}

std::shared_ptr<EngineDefinition> EngineDefinition::get_draco() {
  return make(DRACO, {"Draco RCS", "Stellar Dynamics", 0.6f, 0.8f, 0.1f, 1.0f, 0.0f, 0.5f, false, 0.0f, 1, 0.01f,
                      true, {1.0f, 0.9f, 0.5f}, 0.5f, "hiss"});
}

// Differs from a default-built EngineDefinition, which is also of type MERLIN, in its name,
// ignition_sequence and exhaust colour.
std::shared_ptr<EngineDefinition> EngineDefinition::get_merlin() {
  return make(MERLIN, {"Merlin 1D+", "Stellar Dynamics", 1.0f, 1.0f, 0.4f, 1.0f, 5.0f, 3.0f, false, 1.5f, 2, 0.02f,
                       true, {1.0f, 0.6f, 0.2f}, 1.0f, "rumble"});
}

std::shared_ptr<EngineDefinition> EngineDefinition::get_raptor() {
  return make(RAPTOR, {"Raptor 2", "Stellar Dynamics", 1.4f, 1.3f, 0.2f, 1.0f, 8.0f, 8.0f, true, 3.0f, 4, 0.03f, true,
                       {0.3f, 0.5f, 1.0f}, 1.3f, "rumble"});
}

std::shared_ptr<EngineDefinition> EngineDefinition::get_super_draco() {
  return make(SUPER_DRACO, {"SuperDraco", "Stellar Dynamics", 1.2f, 0.7f, 0.2f, 1.0f, 0.0f, 0.1f, false, 0.0f, 1,
                            0.01f, true, {1.0f, 0.8f, 0.3f}, 0.8f, "rumble"});
}

// The weakest thrust of the six with the highest efficiency.
std::shared_ptr<EngineDefinition> EngineDefinition::get_ion() {
  return make(ION, {"Hall-Effect Thruster", "Quantum Propulsion", 0.3f, 3.0f, 0.0f, 1.0f, 0.0f, 5.0f, false, 0.0f, 1,
                    0.015f, true, {0.5f, 0.7f, 1.0f}, 2.0f, "silent"});
}

// The only model that cannot be restarted.
std::shared_ptr<EngineDefinition> EngineDefinition::get_fusion() {
  return make(FUSION, {"Tokamak Drive", "Advanced Stellar Corp", 2.0f, 2.0f, 0.3f, 1.0f, 3.0f, 15.0f, true, 5.0f, 5,
                       0.04f, false, {1.0f, 0.3f, 1.0f}, 1.5f, "whine"});
}

// Takes a plain int, so a number that was never checked against the enum can be passed. MERLIN has
// no case of its own and reaches its factory through the default.
std::shared_ptr<EngineDefinition> EngineDefinition::get_by_type(int type) {
  switch (type) {
    case DRACO: return get_draco();
    case RAPTOR: return get_raptor();
    case SUPER_DRACO: return get_super_draco();
    case ION: return get_ion();
    case FUSION: return get_fusion();
    default: return get_merlin();
  }
}

}  // namespace game
