#pragma once
// The one entity of play: a kinematic body carrying the pilot's identity and
// team, the control fields every steering source writes, the flight model
// and the energy pool, the arsenal and timed effects. Onboard systems,
// environment, autopilot and warp hang on it by child name and are skipped
// while absent.
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/physics/kinematic_body.h"

namespace vz {
class MeshInstance;
class Particles3D;
class OmniLight;
class Node3D;
}  // namespace vz

namespace game {

struct ShipData;
class ShipPhysics;
class EnergySystem;
class ShipInitializationSystem;
class NavigationLightSystem;
class SystemFailureManager;
class EngineSystem;
class StructuralSystem;
class AlertSystem;
class AutopilotSystem;
class ShipScriptManager;

class BaseShip : public vz::KinematicBody {
 public:
  enum class EngineAudioState { SILENT, STARTUP, LAUNCH, FLY };

  static constexpr float EFFECT_DURATION = 20.0f;
  static constexpr float RESPAWN_TIME = 3.0f;
  static constexpr float RESPAWN_TIME_EXPLORATION = 1.0f;
  static constexpr float WARP_CHARGE_TIME = 3.0f;
  static constexpr float WARP_COOLDOWN_TIME = 60.0f;
  static constexpr float WEAPON_FIRE_COOLDOWN = 0.15f;
  static constexpr float WEAPON_HEAT_PER_SHOT = 0.1f;
  static constexpr float WEAPON_COOLDOWN_RATE = 0.3f;
  static constexpr float SHIP_VISUAL_SCALE = 1.8f;
  static constexpr float UNDOCK_GRACE_TIME = 10.0f;
  static constexpr uint32_t SHIP_LAYER = 1;
  static constexpr uint32_t SHIP_MASK = 7;

  explicit BaseShip(std::string name = "BaseShip");
  ~BaseShip() override;

  // Identity and configuration.
  int ship_id = 1;
  std::shared_ptr<ShipData> ship_data;
  int player_id = 0;
  int team = 0;
  bool is_local_player = false;
  bool is_alive = true;
  std::shared_ptr<ShipPhysics> physics;
  std::shared_ptr<EnergySystem> energy;
  float current_health() const;

  // Control fields.
  float input_thrust = 0.0f;
  float input_rotation = 0.0f;
  float input_vertical = 0.0f;
  // The pilot's fire presses since the last input record went out.
  bool input_fire_bullet = false;
  bool input_fire_bomb = false;
  struct FireFlags {
    bool bullet = false;
    bool bomb = false;
  };
  // Hands the flags to the input record and clears them.
  FireFlags consume_fire_flags();

  // Arsenal and effects.
  int bullet_level = 1;
  int bomb_level = 1;
  bool has_burst = false, has_thor = false, has_repel = false;
  int mine_count = 0;
  int rocket_count = 0;
  bool is_cloaked = false, is_afterburner_active = false, has_x_radar = false, has_stealth = false,
       has_antiwarp = false, has_shield = false, has_super = false, has_multifire = false, has_bounce = false,
       has_proximity = false, has_shrapnel = false;
  float shield_timer = 0.0f, super_timer = 0.0f, multifire_timer = 0.0f, bounce_timer = 0.0f, cloak_timer = 0.0f,
        stealth_timer = 0.0f, xradar_timer = 0.0f, antiwarp_timer = 0.0f;
  vz::NodeRef<BaseShip> attached_to;
  int bounty = 0;
  float respawn_timer = 0.0f;

  // Warp.
  bool is_warping() const { return warping_; }
  void set_warping(bool on) { warping_ = on; }
  float warp_charge = 0.0f;
  float warp_cooldown = 0.0f;
  bool is_warp_charging = false;

  // Docking and start-up.
  bool is_docked = true;
  float _undock_grace_timer = 0.0f;
  bool is_initialized = false;
  vz::NodeRef<vz::Node3D> docked_at_station;
  float engine_rpm = 0.0f, target_rpm = 0.0f, max_engine_rpm = 8000.0f, idle_rpm = 800.0f;
  // The onboard systems, each a child node that owns its own state; null
  // while absent, and every step that needs one is skipped then.
  vz::NodeRef<ShipInitializationSystem> init_system;
  vz::NodeRef<NavigationLightSystem> nav_lights;
  vz::NodeRef<SystemFailureManager> failure_manager;
  vz::NodeRef<EngineSystem> engine_system;
  vz::NodeRef<StructuralSystem> structural_system;
  vz::NodeRef<AlertSystem> alert_system;
  vz::NodeRef<AutopilotSystem> autopilot_system;
  vz::NodeRef<ShipScriptManager> script_manager;

  // Environment.
  vz::NodeRef<vz::Node3D> current_planet;
  int current_atmosphere_layer = 0;
  float atmosphere_heat = 0.0f;

  // Cruise autopilot.
  bool autopilot_enabled = false;
  float autopilot_target_speed = 5.0f;
  float autopilot_avoidance_range = 200.0f;
  float autopilot_turn_rate = 1.5f;

  // Console weapon state.
  float weapon_heat = 0.0f;
  float weapon_cooldown = 0.0f;
  bool is_bomb_armed() const { return bomb_armed_; }
  void set_bomb_armed(bool on) { bomb_armed_ = on; }
  int fire_mode = 0;
  int targeting_mode = 0;
  vz::NodeRef<vz::Node3D> current_target;

  // Visual and sound.
  bool use_sprite_visual = true;
  vz::NodeRef<vz::MeshInstance> mesh;
  vz::NodeRef<vz::Particles3D> trail;
  vz::NodeRef<vz::MeshInstance> shield_effect;
  vz::NodeRef<vz::Node3D> cloak_effect;
  vz::NodeRef<vz::Node3D> thrust_audio;
  vz::NodeRef<vz::Node3D> weapon_audio;
  vz::NodeRef<vz::Node3D> ship_sprite;   // only a sprite visual makes one
  vz::NodeRef<vz::Node3D> engine_audio;  // made by the engine-sound set-up
  EngineAudioState engine_audio_state = EngineAudioState::SILENT;
  bool was_thrusting = false;

  // Signals.
  vz::Signal<float, float> energy_changed;
  vz::Signal<int> ship_destroyed;
  vz::Signal<std::string, glm::vec3, glm::vec3> weapon_fired;
  vz::Signal<std::string> ability_activated;
  vz::Signal<std::string> prize_collected;
  vz::Signal<bool> autopilot_toggled;
  vz::Signal<std::string> autopilot_collision_avoided;

  // Weapons and abilities.
  void fire_bullet();
  void fire_bomb();
  void fire_mine();
  void fire_burst();
  void fire_thor();
  void fire_repel();
  void activate_special_ability();
  bool toggle_shield();
  void cloak();
  void uncloak();

  // Damage, death, respawn, prizes.
  void take_damage(float amount, int attacker_id = 0);
  void die(int killer_id = 0);
  void respawn(const glm::vec3& spawn_position);
  void respawn_at_nearest_station();
  bool collect_prize(const vz::Variant& prize_type, int value = 0);
  static const char* prize_name(int index);
  static constexpr int PRIZE_COUNT = 23;

  // Docking.
  void dock_at_station(vz::Node3D* station);
  // Readies a docked ship and releases it at once, without the start-up.
  void launch_from_dock();
  bool is_ship_docked() const { return is_docked; }
  std::shared_ptr<ShipData> get_ship_data() const { return ship_data; }
  bool is_ship_initialized() const { return is_initialized; }
  void set_speed_modifier(float factor);

  // Environment: planets pull and report their atmosphere zones (0 outer,
  // 1 middle, 2 inner).
  void apply_gravity(const glm::vec3& source, float strength, float delta);
  void enter_atmosphere(vz::Node3D* planet, int layer);
  void exit_atmosphere(vz::Node3D* planet, int layer);
  vz::Variant get_atmosphere_status() const;

  // Steering interface.
  bool is_thrusting() const;
  float get_max_speed() const;
  glm::vec3 get_ship_velocity() const;

  vz::Variant get_network_state() const;
  void apply_network_state(const vz::Variant& state);

  // The collision box of a type: 4 x 2 x 7 times its model's scale.
  static glm::vec3 collision_box_size(int ship_id);

 protected:
  void _enter_tree() override;
  void _physics_process(double delta) override;

 private:
  void _setup();
  void _create_children();
  void _apply_ship_data();
  void _read_local_input(float delta);
  void _manual_flight(float delta);
  void _cloak_upkeep(float delta);
  void _shield_upkeep(float delta);
  void _update_effect_timers(float delta);
  void _set_shield_visible(bool on);
  void _flash_shield();
  void _apply_cloak_look(bool cloaked);
  void _play_weapon_sound(const std::string& weapon);
  void _emit_fire(const std::string& type, const glm::vec3& pos, const glm::vec3& dir);
  void _find_onboard_systems();
  bool _can_fire() const { return is_alive && !is_docked; }
  void _on_energy_depleted();
  bool _apply_prize(const std::string& name, int value);
  void _stop_flight();

  bool set_up_ = false;
  float speed_modifier_ = 1.0f;
  bool warping_ = false;
  bool bomb_armed_ = false;
  bool in_take_damage_ = false;
  int damage_attacker_ = 0;
};

}  // namespace game
