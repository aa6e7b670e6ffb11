#pragma once
// Health of the ship's fourteen onboard systems (1 intact, 0 destroyed), the
// six damage zones they sit in, damage by system, zone or hit direction, and
// the start-up failure chance that the start-up sequence rolls against.
// Health is never restored by itself: damage lasts for the life of the ship.
//
// The ship adds it as its child "FailureManager". Amounts must be finite and
// positive; anything else is refused.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "resources/ships/ship_systems_data.h"

namespace game {

class SystemFailureManager : public vz::Node {
 public:
  using SystemType = ShipSystemsData::SystemType;
  enum DamageZone : int { FORWARD = 0, PORT, STARBOARD, AFT, DORSAL, VENTRAL };
  static constexpr int ZONE_COUNT = 6;

  static constexpr float BASE_INIT_FAILURE_RATE = 0.02f;
  static constexpr float DAMAGED_FAILURE_MULTIPLIER = 3.0f;
  static constexpr float IMPAIRED_THRESHOLD = 0.7f;
  static constexpr float CRITICAL_THRESHOLD = 0.3f;
  static constexpr float DESTROYED_THRESHOLD = 0.0f;

  explicit SystemFailureManager(std::string name = "FailureManager");

  // Severity is the system's whole damage (1 - health), not the step's.
  vz::Signal<SystemType, float> system_damaged;
  vz::Signal<SystemType> system_destroyed;
  vz::Signal<SystemType> system_repaired;
  vz::Signal<std::string> critical_failure;

  float get_failure_chance(SystemType system) const;
  void _damage_system(SystemType system, float amount);
  // The full amount on every system of the zone, in system order.
  void apply_damage(DamageZone zone, float amount);
  void apply_damage_from_direction(const glm::vec3& hit_direction, float amount);
  void repair_system(SystemType system, float amount);
  void reset_all_systems();

  float get_system_health(SystemType system) const;
  bool is_system_impaired(SystemType system) const;
  bool is_system_critical(SystemType system) const;
  bool is_system_destroyed(SystemType system) const;
  float get_performance_modifier(SystemType system) const;
  std::vector<SystemType> get_damaged_systems() const;
  std::vector<SystemType> get_critical_systems() const;
  // Zone name to the lowest health among its systems.
  vz::Variant get_zone_damage_report() const;

  void random_system_failure();
  void cascade_failure(SystemType source);

  static DamageZone zone_of(SystemType system);
  static DamageZone zone_from_direction(const glm::vec3& hit_direction);
  static const char* zone_name(DamageZone zone);

  // Uniform draws in [0, 1); the tree's generator unless replaced (tests
  // force their rolls here).
  std::function<double()> roll_source;

 private:
  double roll();
  static bool valid_amount(float amount);

  std::array<float, ShipSystemsData::SYSTEM_COUNT> system_health_{};
  vz::Random detached_random_;  // only while outside a tree
};

}  // namespace game
