/*
 * Runs the pool: update() refills it, pay() is the one way to spend from it, take_damage() drains
 * it, and a small keyed object carries its state out and back in. Refilling, healing and the
 * low-energy test measure against get_effective_max(), so a changed modifier counts at once. The
 * damage formulas at the end are static and do not touch the pool.
 */
#include "scripts/core/combat/energy_system.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "resources/ships/ship_data.h"

namespace game {

namespace {
const std::map<std::string, float>& default_costs() {
  static const std::map<std::string, float> table{
      {"bullet_l1", 5},   {"bullet_l2", 8},   {"bullet_l3", 12},   {"bullet_l4", 18},     {"bomb_l1", 50},
      {"bomb_l2", 75},    {"bomb_l3", 100},   {"bomb_l4", 150},    {"mine", 80},          {"burst", 120},
      {"thor", 200},      {"repel", 60},      {"rocket", 40},      {"stealth", 15},       {"shield", 20},
      {"afterburner", 25}, {"warp_charge", 750}, {"x_radar", 10}};
  return table;
}
// Levels outside 1 to 4 go to the nearest end, so 0 gives index 0 and 9 gives index 3, within the
// four-entry tables.
int level_index(int level) { return std::clamp(level, 1, 4) - 1; }
}  // namespace

EnergySystem::EnergySystem(const ShipData* data) : costs(default_costs()) {
  // Has to come before the fill below, or the pool would start at the default maximum instead of
  // the ship's.
  if (data) apply_ship_data(*data);
  current_energy = get_effective_max();
}

void EnergySystem::apply_ship_data(const ShipData& data) {
  max_energy = data.max_energy;
  recharge_rate = data.recharge_rate;
}

float EnergySystem::get_percent() const {
  float m = get_effective_max();
  return m > 0.0f ? current_energy / m : 0.0f;
}

// An action without an entry costs 0, so consume() takes nothing for it.
float EnergySystem::get_cost(const std::string& action) const {
  auto it = costs.find(action);
  return it == costs.end() ? 0.0f : it->second;
}

void EnergySystem::update(float delta) {
  if (!is_recharging || recharge_blocked) return;
  float m = get_effective_max();
  if (current_energy < m) {
    current_energy = std::min(current_energy + get_effective_recharge() * delta, m);
    energy_changed.emit(current_energy, m);
  }
}

// All or nothing: a refused payment changes no energy and emits no signal. An exact balance is
// enough.
bool EnergySystem::pay(float cost) {
  if (current_energy < cost) return false;
  current_energy -= cost;
  energy_changed.emit(current_energy, get_effective_max());
  low_energy_test();
  return true;
}

bool EnergySystem::consume(const std::string& action) { return pay(get_cost(action)); }

// Charges one step's share of the cost: "shield" at 20 with a delta of 0.05 takes 1.
bool EnergySystem::consume_per_second(const std::string& action, float delta) {
  return pay(get_cost(action) * delta);
}

void EnergySystem::low_energy_test() {
  float p = get_percent();
  if (p <= LOW_ENERGY_THRESHOLD) low_energy_warning.emit(p);
}

void EnergySystem::take_damage(float amount) {
  // Hostile or broken figures from the network must neither heal nor poison.
  if (!std::isfinite(amount) || amount <= 0.0f) return;
  if (is_invulnerable) return;
  current_energy -= amount;
  energy_changed.emit(current_energy, get_effective_max());
  if (current_energy <= 0.0f) {
    current_energy = 0.0f;
    energy_depleted.emit();
  } else {
    low_energy_test();
  }
}

void EnergySystem::heal(float amount) {
  if (!std::isfinite(amount)) return;
  current_energy = std::min(current_energy + amount, get_effective_max());
  energy_changed.emit(current_energy, get_effective_max());
}

void EnergySystem::set_full() {
  current_energy = get_effective_max();
  energy_changed.emit(current_energy, get_effective_max());
}

void EnergySystem::apply_emp(float /*duration*/) { recharge_blocked = true; }

void EnergySystem::apply_powerup(const std::string& powerup_type, float value) {
  if (powerup_type == "max_energy") {
    max_energy_modifier += value;
    // Lifts the current energy by as much as the ceiling. With a maximum of 1000, a modifier of 1
    // and a value of 0.1, 600 of 1000 becomes 700 of 1100.
    current_energy += max_energy * value;
  } else if (powerup_type == "recharge") {
    recharge_rate_modifier += value;
  } else if (powerup_type == "full_energy") {
    set_full();
  }
}

vz::Variant EnergySystem::serialize() const {
  vz::Variant v = vz::Variant::object();
  v["cur"] = current_energy;
  v["max"] = get_effective_max();
  v["inv"] = is_invulnerable;
  v["emp"] = recharge_blocked;
  return v;
}

void EnergySystem::deserialize(const vz::Variant& state) {
  float cur = max_energy;
  bool inv = false, emp = false;
  if (state.is_object()) {
    if (auto it = state.find("cur"); it != state.end() && it->is_number()) cur = it->get<float>();
    if (auto it = state.find("inv"); it != state.end() && it->is_boolean()) inv = it->get<bool>();
    if (auto it = state.find("emp"); it != state.end() && it->is_boolean()) emp = it->get<bool>();
  }
  // Must precede the clamp, which would let a NaN through.
  if (!std::isfinite(cur)) cur = max_energy;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow. The
  // bound is this pool's own; the "max" member is not read back.
  current_energy = std::clamp(cur, 0.0f, std::max(0.0f, get_effective_max()));
  is_invulnerable = inv;
  recharge_blocked = emp;
  energy_changed.emit(current_energy, get_effective_max());
}

// Level 2 at distance 300 gives 25 * 0.7 = 17.5. From 500 on the factor stays at one half.
float EnergySystem::calculate_bullet_damage(int level, float distance) {
  static const float base[] = {15, 25, 40, 60};
  return base[level_index(level)] * std::clamp(1.0f - distance / 1000.0f, 0.5f, 1.0f);
}

float EnergySystem::calculate_bomb_damage(int level, float distance_from_center, float blast_radius) {
  static const float base[] = {100, 175, 275, 400};
  // Written as a negation so that NaN is turned away too, along with the zero that would divide
  // below.
  if (!(blast_radius > 0.0f)) return 0.0f;
  return base[level_index(level)] * std::clamp(1.0f - distance_from_center / blast_radius, 0.0f, 1.0f);
}

// Falls in a straight line to 0 at 150, so distance 75 gives 100.
float EnergySystem::calculate_mine_damage(float distance_from_center) {
  return 200.0f * std::clamp(1.0f - distance_from_center / 150.0f, 0.0f, 1.0f);
}

}  // namespace game
