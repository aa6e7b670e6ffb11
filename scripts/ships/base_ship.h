#pragma once
// The one entity of play: a kinematic body carrying the pilot's identity and
// team, the control fields every steering source writes, the flight model
// and the energy pool, the arsenal and timed effects. Onboard systems,
// environment, autopilot and warp hang on it by child name and are skipped
// while absent.
#include <limits>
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
  vz::NodeRef<vz::Node> engine_audio;  // EngineAudio2D, made by the engine-sound set-up
  EngineAudioState engine_audio_state = EngineAudioState::SILENT;
  bool was_thrusting = false;

  // Signals.
  vz::Signal<float, float> energy_changed;
  vz::Signal<int> ship_destroyed;
  vz::Signal<std::string, glm::vec3, glm::vec3> weapon_fired;
  vz::Signal<std::string> ability_activated;
  vz::Signal<std::string> prize_collected;
  // A hit that cost energy: the energy removed and the attacker (0: none).
  vz::Signal<float, int> damage_taken;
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
  float get_speed_modifier() const { return speed_modifier_; }
  // Immune to damage for `seconds` from now; of two grants the later end wins.
  void grant_invulnerability(double seconds);
  double get_invulnerable_until() const { return invulnerable_until_; }

  // Environment: planets pull and report their atmosphere zones (0 outer,
  // 1 middle, 2 inner).
  void apply_gravity(const glm::vec3& source, float strength, float delta);
  void enter_atmosphere(vz::Node3D* planet, int layer);
  void exit_atmosphere(vz::Node3D* planet, int layer);
  vz::Variant get_atmosphere_status() const;

  // --- Environment, looks and engine sound (ship_environment.cpp, ship_visual.cpp) ---
  static constexpr float HEATING_THRESHOLD = 600.0f;
  bool heat_alarm_latched = false;
  // Sprite tints: multiplied together; the cloak gives the alpha.
  glm::vec4 heat_tint{1.0f}, overspeed_tint{1.0f};
  void apply_atmospheric_drag(float drag, float delta);
  // Shaped as signal handlers; nothing connects them.
  void _on_enter_atmosphere(vz::Node3D* planet, int layer);
  void _on_exit_atmosphere(vz::Node3D* planet);
  void _generate_ship_mesh();
  void _update_engine_sound(bool thrusting, float throttle);

  // Steering interface.
  bool is_thrusting() const;
  float get_max_speed() const;
  glm::vec3 get_ship_velocity() const;

  // Automation: the cruise autopilot, the two warps, the steering interface
  // used by the onboard autopilot and ship scripts, and the console's
  // read-outs (base_ship_automation.cpp). Steering writes the control fields,
  // so the server's copy, fed the same fields, flies the same.
  void toggle_autopilot();
  void set_autopilot(bool enabled);
  void set_autopilot_speed(float speed);
  bool is_autopilot_active() const { return autopilot_enabled; }
  void engage_warp();
  void abort_warp();
  bool is_warp_ready() const;
  bool get_is_warp_charging() const { return is_warp_charging; }
  float get_warp_cooldown() const { return warp_cooldown; }
  float get_warp_charge_progress() const;
  std::string get_warp_status() const;
  void set_target_rotation(float angle);
  void apply_autopilot_input(const glm::vec3& direction, float throttle);
  std::string get_primary_weapon_name() const;
  float get_weapon_heat() const { return weapon_heat; }
  bool is_weapon_ready() const { return weapon_cooldown <= 0.0f && weapon_heat < 0.95f; }
  void add_weapon_heat(float amount = WEAPON_HEAT_PER_SHOT);
  bool has_secondary_weapon() const { return has_burst || has_thor || has_repel || rocket_count > 0; }
  std::string get_secondary_weapon_name() const;
  int get_secondary_ammo() const { return rocket_count > 0 ? rocket_count : 0; }
  bool has_bombs() const { return bomb_level > 0; }
  std::string get_bomb_type() const;
  int get_bomb_count() const { return mine_count; }
  bool is_bombs_armed() const { return bomb_armed_; }
  void set_fire_mode(int mode);
  void set_targeting_mode(int mode);
  vz::Node3D* get_current_target() const { return current_target.get(); }
  void set_current_target(vz::Node3D* target) { current_target = target; }
  float get_current_speed() const;
  float get_engine_rpm() const { return engine_rpm; }
  float get_rpm_percentage() const;
  // Game-clock time of the last hit that cost energy (negative infinity
  // before any); the health percent is the energy share times 100.
  double get_last_damage_time() const { return last_damage_time_; }
  float get_health_percent() const;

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
  void _build_visual();
  void _apply_team_marker();
  void _set_model_alpha(float alpha);
  void _setup_engine_sound();
  void _environment_collisions();
  void _atmosphere_step(float delta);
  void _overspeed_wear(float delta);
  void _afterburner_upkeep(float delta);
  void _update_trail_and_sound();
  void _set_atmosphere_effect(bool on);
  void _apply_sprite_tint();
  glm::vec4 trail_color_before_effect_{0.3f, 0.6f, 1.0f, 1.0f};
  bool atmosphere_effect_on_ = false;
  vz::NodeRef<vz::Particles3D> trail2_;  // EngineTrail2, when the scene gives one
  int team_marker_team_ = -1;

  // Automation steps of the tick and their state (base_ship_automation.cpp).
  void _hold_key_warp_input(bool held);
  void _hold_key_warp_timer(float delta);
  void _leave_hold_key_warp();
  void _cruise_autopilot_step(float delta);
  glm::vec3 _cruise_avoidance_direction();
  void _weapon_heat_step(float delta);
  void _console_warp_step(float delta);
  void _start_console_warp();
  void _play_sound(const char* name);
  void _note_damage(float energy_before);
  bool hold_warp_active_ = false;
  float hold_warp_time_ = 0.0f;
  double last_damage_time_ = -std::numeric_limits<double>::infinity();

  bool set_up_ = false;
  float speed_modifier_ = 1.0f;
  double invulnerable_until_ = -1.0;  // engine time; below 0: no grant running
  void _expire_invulnerability();
  bool warping_ = false;
  bool bomb_armed_ = false;
  bool in_take_damage_ = false;
  int damage_attacker_ = 0;
};

}  // namespace game
