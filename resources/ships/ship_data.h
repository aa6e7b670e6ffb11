#pragma once
// The record of one ship type, and the built-in catalogue of the nine types.
// Every factory call builds a new record; nothing is shared or cached.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace game {

struct ShipData {
  // Identity
  int ship_id = 1;
  std::string ship_name = "Warbird";
  std::string description;
  std::string role = "Fighter";
  int unlock_level = 1;
  // Movement (display figures; the flight model has its own)
  float max_speed = 83.0f;
  float thrust_power = 133.0f;
  float rotation_speed = 5.0f;
  float afterburner_multiplier = 1.5f;
  // Energy
  float max_energy = 1000.0f;
  float recharge_rate = 100.0f;
  // Combat
  float bullet_damage_mult = 1.0f;
  float bomb_damage_mult = 1.0f;
  int default_bullet_level = 1;
  int default_bomb_level = 1;
  // Warp Drive
  float warp_charge_time = 3.0f;
  float warp_cooldown = 60.0f;
  float warp_speed_multiplier = 5.0f;
  // Engines
  int engine_count = 4;
  // Armor
  float armor_front = 200.0f;
  float armor_sides = 150.0f;
  float armor_rear = 100.0f;
  // Special Abilities
  bool can_cloak = false;
  float cloak_energy_cost = 15.0f;
  bool has_x_radar = false;
  bool can_attach = false;
  bool has_multifire = false;
  int starts_with_mines = 0;
  bool starts_with_repel = false;
  // Visuals (asset paths; empty for none)
  std::string mesh;
  glm::vec4 trail_color{0.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 engine_glow_color{1.0f, 0.647f, 0.0f, 1.0f};
  float size_scale = 1.0f;
  // Audio (asset paths; empty for none)
  std::string engine_sound;
  std::string thrust_sound;

  static std::shared_ptr<ShipData> get_cadet();
  static std::shared_ptr<ShipData> get_warbird();
  static std::shared_ptr<ShipData> get_javelin();
  static std::shared_ptr<ShipData> get_spider();
  static std::shared_ptr<ShipData> get_leviathan();
  static std::shared_ptr<ShipData> get_terrier();
  static std::shared_ptr<ShipData> get_weasel();
  static std::shared_ptr<ShipData> get_lancaster();
  static std::shared_ptr<ShipData> get_shark();
  // Ids outside 0 to 8 give the Cadet.
  static std::shared_ptr<ShipData> get_by_id(int id);
  static std::vector<std::shared_ptr<ShipData>> get_all();
};

}  // namespace game
