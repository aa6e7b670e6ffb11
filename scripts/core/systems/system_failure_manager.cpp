/*
 * Keeps one health number per ship system and works out what that number means for the rest of the
 * ship. A hit direction is reduced to a zone, the zone to its systems, and each of those passes
 * through _damage_system, which lowers the health and sends the signals. Random and cascading
 * failures end in that same method. The queries keep no state of their own: impaired, critical,
 * destroyed, failure chance and performance are worked out from the stored health on each call.
 */
#include "scripts/core/systems/system_failure_manager.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"

namespace game {

namespace {

using System = ShipSystemsData::SystemType;
constexpr int N = ShipSystemsData::SYSTEM_COUNT;

int idx(System s) { return static_cast<int>(s); }

}  // namespace

// Health starts full because a zero-filled array would read as every system destroyed. Both
// per-frame callbacks are off since the class acts only when called.
SystemFailureManager::SystemFailureManager(std::string name) : vz::Node(std::move(name)) {
  system_health_.fill(1.0f);
  set_process(false);
  set_physics_process(false);
}

SystemFailureManager::DamageZone SystemFailureManager::zone_of(SystemType system) {
  switch (system) {
    case System::RADAR:
    case System::WEAPONS:
    case System::AUTOPILOT: return FORWARD;
    case System::SHIELDS: return PORT;
    case System::COOLING: return STARBOARD;
    case System::MAIN_ENGINE:
    case System::TURBOPUMP:
    case System::PREBURNER:
    case System::FUEL_SYSTEM:
    case System::RCS: return AFT;
    case System::ECU:
    case System::MCU:
    case System::LIFE_SUPPORT: return DORSAL;
    case System::NAV_LIGHTS: return VENTRAL;
  }
  // Reached only by a value outside the enum, which is then counted as VENTRAL.
  return VENTRAL;
}

const char* SystemFailureManager::zone_name(DamageZone zone) {
  static const char* const names[ZONE_COUNT] = {"FORWARD", "PORT", "STARBOARD", "AFT", "DORSAL", "VENTRAL"};
  return zone >= 0 && zone < ZONE_COUNT ? names[zone] : "UNKNOWN";
}

// The axis with the largest magnitude picks the zone and its sign picks the side: (0.2, 0.1, -0.9)
// gives AFT. A tie between x and z, such as (1, 0, 1), gives STARBOARD, and a zero vector ends as
// VENTRAL.
SystemFailureManager::DamageZone SystemFailureManager::zone_from_direction(const glm::vec3& d) {
  float a = std::abs(d.x), b = std::abs(d.y), c = std::abs(d.z);
  // Strict comparisons: ties fall through to the next axis (NaN does too).
  if (c > a && c > b) return d.z > 0.0f ? FORWARD : AFT;
  if (a > b) return d.x < 0.0f ? PORT : STARBOARD;
  return d.y > 0.0f ? DORSAL : VENTRAL;
}

// A replaced source wins over the tree's generator, and the private generator serves a node that
// is in no tree.
double SystemFailureManager::roll() {
  if (roll_source) return roll_source();
  if (auto* t = get_tree()) return t->random().randf();
  return detached_random_.randf();
}

bool SystemFailureManager::valid_amount(float amount) { return std::isfinite(amount) && amount > 0.0f; }

// The chance grows linearly with lost health: 0.02 when intact, 0.02 x (1 + 0.5 x 3) = 0.05 at
// half health and 0.08 at zero. An invalid system reads as health 0 and so also gets 0.08.
float SystemFailureManager::get_failure_chance(SystemType system) const {
  float h = get_system_health(system);
  if (h >= 1.0f) return BASE_INIT_FAILURE_RATE;
  return BASE_INIT_FAILURE_RATE * (1.0f + (1.0f - h) * DAMAGED_FAILURE_MULTIPLIER);
}

// Health stops at 0, and system_damaged goes out before system_destroyed. A hit of 0.3 on health
// 0.8 leaves 0.5 and reports severity 0.5.
void SystemFailureManager::_damage_system(SystemType system, float amount) {
  if (!ShipSystemsData::is_valid(system) || !valid_amount(amount)) return;
  float& h = system_health_[idx(system)];
  h = std::max(0.0f, h - amount);
  system_damaged.emit(system, 1.0f - h);
  if (h > DESTROYED_THRESHOLD) return;
  system_destroyed.emit(system);
  switch (system) {
    case System::ECU: critical_failure.emit(std::string("CRITICAL: Power regulation failure - ship disabled")); break;
    case System::MCU: critical_failure.emit(std::string("CRITICAL: Main computer offline - manual control only")); break;
    case System::LIFE_SUPPORT:
      critical_failure.emit(std::string("WARNING: Life support offline - seek dock immediately"));
      break;
    default: break;
  }
}

// The amount is not shared out: 0.2 on FORWARD takes 0.2 from radar, weapons and autopilot alike.
void SystemFailureManager::apply_damage(DamageZone zone, float amount) {
  if (zone < 0 || zone >= ZONE_COUNT || !valid_amount(amount)) return;
  for (int i = 0; i < N; ++i)
    if (zone_of(System(i)) == zone) _damage_system(System(i), amount);
}

void SystemFailureManager::apply_damage_from_direction(const glm::vec3& hit_direction, float amount) {
  apply_damage(zone_from_direction(hit_direction), amount);
}

void SystemFailureManager::repair_system(SystemType system, float amount) {
  if (!ShipSystemsData::is_valid(system) || !valid_amount(amount)) return;
  float& h = system_health_[idx(system)];
  // Must be read before the health is raised, because system_repaired marks only the climb out of
  // zero. Going from 0.4 to 0.6 is silent.
  bool was_destroyed = h <= DESTROYED_THRESHOLD;
  h = std::min(1.0f, h + amount);
  if (was_destroyed && h > DESTROYED_THRESHOLD) system_repaired.emit(system);
}

// Sends no signals, so listeners are not told of the restored health.
void SystemFailureManager::reset_all_systems() { system_health_.fill(1.0f); }

// An invalid system reads as 0, which the queries below treat as impaired, critical and destroyed.
float SystemFailureManager::get_system_health(SystemType system) const {
  return ShipSystemsData::is_valid(system) ? system_health_[idx(system)] : 0.0f;
}

bool SystemFailureManager::is_system_impaired(SystemType system) const {
  return get_system_health(system) < IMPAIRED_THRESHOLD;
}

bool SystemFailureManager::is_system_critical(SystemType system) const {
  return get_system_health(system) < CRITICAL_THRESHOLD;
}

bool SystemFailureManager::is_system_destroyed(SystemType system) const {
  return get_system_health(system) <= DESTROYED_THRESHOLD;
}

float SystemFailureManager::get_performance_modifier(SystemType system) const {
  float h = get_system_health(system);
  if (h >= IMPAIRED_THRESHOLD) return 1.0f;
  if (h > CRITICAL_THRESHOLD) return 0.5f + 0.5f * (h - CRITICAL_THRESHOLD) / (IMPAIRED_THRESHOLD - CRITICAL_THRESHOLD);
  if (h > DESTROYED_THRESHOLD) return 0.5f * h / CRITICAL_THRESHOLD;
  return 0.0f;
}

std::vector<SystemFailureManager::SystemType> SystemFailureManager::get_damaged_systems() const {
  std::vector<SystemType> out;
  for (int i = 0; i < N; ++i)
    if (system_health_[i] < 1.0f) out.push_back(System(i));
  return out;
}

// Destroyed systems are listed too, since 0 lies below the critical threshold.
std::vector<SystemFailureManager::SystemType> SystemFailureManager::get_critical_systems() const {
  std::vector<SystemType> out;
  for (int i = 0; i < N; ++i)
    if (system_health_[i] < CRITICAL_THRESHOLD) out.push_back(System(i));
  return out;
}

vz::Variant SystemFailureManager::get_zone_damage_report() const {
  vz::Variant report = vz::Variant::object();
  for (int z = 0; z < ZONE_COUNT; ++z) {
    float lowest = 1.0f;
    for (int i = 0; i < N; ++i)
      if (zone_of(System(i)) == z) lowest = std::min(lowest, system_health_[i]);
    report[zone_name(DamageZone(z))] = lowest;
  }
  return report;
}

void SystemFailureManager::random_system_failure() {
  // A roll of 0.5 picks index 7 of 14. The cap keeps a replaced source that returns 1.0 from
  // indexing past the last system.
  int i = std::min(N - 1, static_cast<int>(roll() * N));
  _damage_system(System(i), 1.0f);
}

// Spares the source itself and does not spread further from the systems it hits. Shields are alone
// in PORT, so a cascade from them touches nothing.
void SystemFailureManager::cascade_failure(SystemType source) {
  if (!ShipSystemsData::is_valid(source)) return;
  DamageZone zone = zone_of(source);
  for (int i = 0; i < N; ++i) {
    if (System(i) == source || zone_of(System(i)) != zone) continue;
    // The second roll, which sets a loss between 0.1 and 0.4, is drawn only if the first succeeds,
    // so the number of draws varies from run to run.
    if (roll() < 0.3) _damage_system(System(i), static_cast<float>(0.1 + 0.3 * roll()));
  }
}

}  // namespace game
