/*
 * Keeps the pool's state in public fields and its change rules in a few methods. Base figures and
 * modifiers are stored apart and multiplied on each read, so the getters follow a change to either
 * without a refresh. Both consume methods go through the private pay(), and listeners follow the
 * pool through three signals.
 */
#pragma once
// The single energy pool of a ship, which is also its health: every weapon
// and ability is paid from it, damage is taken from it, it recharges over
// time. Also the damage formulas the projectiles use.
#include <map>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace game {

struct ShipData;

class EnergySystem {
 public:
  // A share of the effective maximum, tested inclusively: with 1000, the warning already comes at
  // 250.
  static constexpr float LOW_ENERGY_THRESHOLD = 0.25f;

  explicit EnergySystem(const ShipData* data = nullptr);

  float current_energy = 0.0f;
  float max_energy = 1000.0f;
  float recharge_rate = 100.0f;
  // Powerups add to this rather than multiply it, so two of 0.1 give 1.2.
  float max_energy_modifier = 1.0f;
  float recharge_rate_modifier = 1.0f;
  // Recharge needs this to be true and recharge_blocked to be false.
  bool is_recharging = true;
  // Set by apply_emp() and held until clear_emp() or deserialize() changes it; no timer runs here.
  bool recharge_blocked = false;
  bool is_invulnerable = false;
  // A copy of the defaults, so changing a cost affects this pool alone.
  std::map<std::string, float> costs;

  vz::Signal<float, float> energy_changed;
  vz::Signal<> energy_depleted;
  vz::Signal<float> low_energy_warning;

  void apply_ship_data(const ShipData& data);
  float get_effective_max() const { return max_energy * max_energy_modifier; }
  float get_effective_recharge() const { return recharge_rate * recharge_rate_modifier; }
  float get_percent() const;
  bool is_alive() const { return current_energy > 0.0f; }
  float get_cost(const std::string& action) const;

  void update(float delta);
  bool can_afford(const std::string& action) const { return current_energy >= get_cost(action); }
  bool consume(const std::string& action);
  bool consume_per_second(const std::string& action, float delta);
  void take_damage(float amount);
  void heal(float amount);
  void set_full();
  void apply_emp(float duration);
  void clear_emp() { recharge_blocked = false; }
  void set_invulnerable(bool enabled) { is_invulnerable = enabled; }
  void apply_powerup(const std::string& powerup_type, float value);

  vz::Variant serialize() const;
  void deserialize(const vz::Variant& state);

  static float calculate_bullet_damage(int level, float distance = 0.0f);
  static float calculate_bomb_damage(int level, float distance_from_center, float blast_radius);
  static float calculate_mine_damage(float distance_from_center);
  static float calculate_burst_damage() { return 350.0f; }
  static float calculate_thor_damage() { return 300.0f; }
  static float calculate_collision_damage(float relative_speed) { return relative_speed * 0.5f; }

 private:
  bool pay(float cost);
  void low_energy_test();
};

}  // namespace game
