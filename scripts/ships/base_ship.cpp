/*
 * Carries a ship through its whole life: building its nodes, flying each physics tick, firing,
 * collecting prizes, taking damage, dying, docking and respawning. The first entry into a tree
 * runs a one-time set-up that creates the physics and energy objects, so code that needs them
 * tests for null first. Each tick turns the controls into a velocity held by the physics object,
 * copies it to the body, moves, and then runs the upkeep that can drop a cloak or shield. Energy
 * doubles as health, so weapons, cloak, shield and hits draw on one pool. The flags is_alive,
 * is_docked and warping_ decide which of these steps apply.
 */
#include "scripts/ships/base_ship.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/input/input.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "resources/ships/ship_data.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/core/systems/system_failure_manager.h"
#include "scripts/game/arena_services.h"
#include "scripts/game/station_services.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/game_mode_query.h"
#include "scripts/ships/script_run_state.h"
#include "scripts/ships/steering_automation.h"
#include "scripts/ships/touch_steering.h"
#include "scripts/ships/ship_factory.h"

namespace game {

namespace {

// collect_prize turns a number into a kind by its position here, so the order is part of the
// meaning: 0 is "energy", 4 is "mine", 21 is "shrapnel" and 22 is "random".
const char* const PRIZE_NAMES[BaseShip::PRIZE_COUNT] = {
    "energy",  "full_energy", "bullet_upgrade", "bomb_upgrade", "mine",    "burst",     "thor",      "repel",
    "rocket",  "brick",       "decoy",          "portal",       "cloak",   "stealth",   "xradar",    "antiwarp",
    "shield",  "super",       "multifire",      "bounce",       "proximity", "shrapnel", "random"};

const glm::vec4 CYAN{0.0f, 1.0f, 1.0f, 1.0f};

// Controls from any source stay finite and within -1 to 1.
float clamp_control(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

// Writes the same x, y, z keys that read_vec3 looks up; the two must change together.
vz::Variant vec3_record(const glm::vec3& v) { return vz::Variant{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// A component that is absent or not a number counts as 0, so a record with only x = 5 gives (5, 0,
// 0). One that is not finite rejects the whole vector, and out is written only on success.
bool read_vec3(const vz::Variant& v, glm::vec3& out) {
  if (!v.is_object()) return false;
  glm::vec3 r(0.0f);
  const char* keys[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    auto it = v.find(keys[i]);
    if (it != v.end() && it->is_number()) r[i] = it->get<float>();
    if (!std::isfinite(r[i])) return false;
  }
  out = r;
  return true;
}

// Gives null both when there is no such child and when the child has another type, so the handles
// filled from it must be tested before use.
template <class T>
T* child_as(vz::Node* parent, const char* name) {
  return dynamic_cast<T*>(parent->find_child(name, false));
}

}  // namespace

BaseShip::BaseShip(std::string name) : vz::KinematicBody(std::move(name)) {
  collision_layer = SHIP_LAYER;
  collision_mask = SHIP_MASK;
}

BaseShip::~BaseShip() = default;

// Energy is the ship's health; the 100 is what callers see before set-up has created the energy
// system.
float BaseShip::current_health() const { return energy ? energy->current_energy : 100.0f; }

// Reading clears both flags, so a press is handed out once, and several presses between two calls
// count as one.
BaseShip::FireFlags BaseShip::consume_fire_flags() {
  FireFlags f{input_fire_bullet, input_fire_bomb};
  input_fire_bullet = input_fire_bomb = false;
  return f;
}

// The base box grows with the ship type's scale: a scale of 1.5 gives 6 x 3 x 10.5.
glm::vec3 BaseShip::collision_box_size(int id) {
  return glm::vec3(4.0f, 2.0f, 7.0f) * ShipFactory::get_ship_info(id).scale;
}

// --- set-up -----------------------------------------------------------------

void BaseShip::_enter_tree() {
  // A ship moved to another parent enters the tree again; the flag keeps that from replacing its
  // physics and energy and connecting the signals anew.
  if (!set_up_) _setup();
}

// Each child is made only when none has its name, so nodes that a scene already supplies are kept
// with their own look. The handles are then taken by name, whichever way the child came about.
void BaseShip::_create_children() {
  if (!find_child("ShipMesh", false)) {
    auto m = std::make_unique<vz::MeshInstance>("ShipMesh", vz::Mesh::box({2.0f, 1.0f, 3.0f}),
                                                vz::Material::make(glm::vec4(0.6f, 0.6f, 0.7f, 1.0f)));
    add_child(std::move(m));
  }
  mesh = child_as<vz::MeshInstance>(this, "ShipMesh");

  if (!find_child("EngineTrail", false)) {
    auto t = std::make_unique<vz::Particles3D>("EngineTrail");
    t->amount = 30;
    t->lifetime = 0.4;
    t->position = {0.0f, 0.0f, 4.0f};
    t->direction = {0.0f, 0.0f, 1.0f};
    t->spread = 15.0f;
    t->initial_velocity_min = 30.0f;
    t->initial_velocity_max = 50.0f;
    t->gravity = glm::vec3(0.0f);
    t->scale_min = 0.3f;
    t->scale_max = 0.8f;
    t->color_ramp = {{0.0f, CYAN}, {1.0f, CYAN}};
    t->mesh = vz::Mesh::sphere(0.25f, 0.5f);
    t->material = vz::Material::make(CYAN);
    add_child(std::move(t));
  }
  trail = child_as<vz::Particles3D>(this, "EngineTrail");

  if (!find_child("ShieldEffect", false)) {
    auto mat = vz::Material::emissive({0.4f, 0.8f, 1.0f, 0.3f}, {0.4f, 0.8f, 1.0f}, 1.0f);
    mat->transparent = true;
    auto s = std::make_unique<vz::MeshInstance>("ShieldEffect", vz::Mesh::sphere(5.0f, 10.0f), mat);
    s->visible = false;
    add_child(std::move(s));
  }
  shield_effect = child_as<vz::MeshInstance>(this, "ShieldEffect");

  if (!find_child("CloakEffect", false)) add_child(std::make_unique<vz::Node3D>("CloakEffect"));
  cloak_effect = child_as<vz::Node3D>(this, "CloakEffect");
  // Plain placeholders until the audio players take their place.
  if (!find_child("ThrustAudio", false)) add_child(std::make_unique<vz::Node3D>("ThrustAudio"));
  thrust_audio = child_as<vz::Node3D>(this, "ThrustAudio");
  if (!find_child("WeaponAudio", false)) add_child(std::make_unique<vz::Node3D>("WeaponAudio"));
  weapon_audio = child_as<vz::Node3D>(this, "WeaponAudio");

  if (!find_child("ShipLight", false)) {
    auto l = std::make_unique<vz::OmniLight>("ShipLight");
    l->color = {0.0f, 1.0f, 1.0f};
    l->energy = 0.5f;
    l->range = 15.0f;
    add_child(std::move(l));
  }

  // Without a shape no area or projectile would ever see the ship.
  bool has_shape = false;
  for (vz::Node* c : get_children())
    if (dynamic_cast<vz::CollisionShape*>(c)) has_shape = true;
  // The size comes from ship_id as it stands at this moment, so the id has to be set before the
  // ship enters the tree.
  if (!has_shape)
    add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box(collision_box_size(ship_id))));
}

// The order matters: the children come first because the ship data recolours the trail and the
// scale goes on the mesh, and physics and energy exist before anything that might use them.
void BaseShip::_setup() {
  set_up_ = true;
  _create_children();
  physics = std::make_shared<ShipPhysics>();
  // set_speed_modifier may have been called before this object existed; it kept the factor in the
  // member, which is handed over here.
  physics->speed_modifier = speed_modifier_;
  energy = std::make_shared<EnergySystem>(ship_data.get());
  // The energy system's signals are passed on through the ship, so listeners need not know the
  // energy object, which does not exist before set-up.
  energy->energy_changed.connect(this, [this](float c, float m) { energy_changed.emit(c, m); });
  energy->energy_depleted.connect(this, [this] { _on_energy_depleted(); });
  if (ship_data) {
    _build_visual();
    _apply_ship_data();
  }
  _apply_team_marker();
  _find_onboard_systems();
  if (auto* m = mesh.get()) m->scale = glm::vec3(SHIP_VISUAL_SCALE);
  // The constructor set these too; setting them again overrides whatever was assigned between
  // construction and tree entry.
  collision_layer = SHIP_LAYER;
  collision_mask = SHIP_MASK;
  add_to_group("ships");
  _setup_engine_sound();
}

// These systems are optional. A handle stays null when its child is absent, which is why users
// such as _read_local_input and launch_from_dock test it.
void BaseShip::_find_onboard_systems() {
  init_system = find_child_as<ShipInitializationSystem>("InitSystem");
  nav_lights = find_child_as<NavigationLightSystem>("NavLights");
  failure_manager = find_child_as<SystemFailureManager>("FailureManager");
  engine_system = find_child_as<EngineSystem>("EngineSystem");
  structural_system = find_child_as<StructuralSystem>("StructuralSystem");
  alert_system = find_child_as<AlertSystem>("AlertSystem");
  autopilot_system = find_child_as<AutopilotSystem>("AutopilotSystem");
  script_manager = find_child_as<ShipScriptManager>(ShipScriptManager::NODE_NAME);
}

void BaseShip::_apply_ship_data() {
  const ShipData& d = *ship_data;
  // Opaque black stands for "no colour given" and leaves the cyan trail alone. Black with another
  // alpha, such as (0, 0, 0, 0.5), is applied.
  bool black = d.trail_color.r == 0.0f && d.trail_color.g == 0.0f && d.trail_color.b == 0.0f && d.trail_color.a == 1.0f;
  if (auto* t = trail.get(); t && !black) {
    if (t->material) {
      // Recolours a copy, so that other trails sharing the material keep their colour.
      t->material = std::make_shared<vz::Material>(*t->material);
      t->material->albedo_color = d.trail_color;
    }
    t->color_ramp = {{0.0f, d.trail_color}, {1.0f, d.trail_color}};
  }
  // The data only grants equipment: a false flag or a mine count of 0 leaves what the ship already
  // has.
  if (d.has_x_radar) has_x_radar = true;
  if (d.starts_with_mines > 0) mine_count = d.starts_with_mines;
  if (d.starts_with_repel) has_repel = true;
}

// --- the physics tick ---------------------------------------------------------

void BaseShip::_physics_process(double delta_d) {
  if (!physics || !energy) return;
  const float delta = static_cast<float>(delta_d);
  // Comes before the returns for dead and docked ships, so a granted protection also runs out
  // while the ship is in either state.
  _expire_invulnerability();
  if (!is_alive) {
    // The countdown runs on every dead ship, but only the local one revives itself here. Others
    // come back through a call to respawn or a network state that says they are alive.
    respawn_timer -= delta;
    if (respawn_timer <= 0.0f && is_local_player) respawn_at_nearest_station();
    return;
  }
  // A docked ship skips the rest of the tick, so its effect timers, warp cooldown and energy
  // upkeep stand still until it launches.
  if (is_docked) {
    velocity = glm::vec3(0.0f);
    return;
  }
  if (_undock_grace_timer > 0.0f) _undock_grace_timer = std::max(0.0f, _undock_grace_timer - delta);
  if (warp_cooldown > 0.0f) warp_cooldown = std::max(0.0f, warp_cooldown - delta);
  _hold_key_warp_timer(delta);
  if (is_local_player) {
    _read_local_input(delta);
    // Reading the controls also fires weapons and works the warp key, so the state is tested again
    // before the ship is moved.
    if (!is_alive || is_docked) return;
  }
  if (autopilot_enabled) _cruise_autopilot_step(delta);
  // Cruise and warp take the place of manual flight, so the stick values are not applied to the
  // physics during either.
  if (!warping_ && !autopilot_enabled) _manual_flight(delta);
  // The physics object holds the real velocity; the body gets a copy because move_and_slide works
  // on the body.
  velocity = physics->velocity;
  move_and_slide(delta_d);
  _environment_collisions();
  // Tested after each step that may end the ship, so a wreck spends no energy and gets no further
  // upkeep in this tick.
  if (!is_alive) return;
  _atmosphere_step(delta);
  if (!is_alive) return;
  _overspeed_wear(delta);
  if (!is_alive) return;
  // The heading runs opposite to the node's yaw: an angle of 0.5 gives a yaw of -0.5.
  // dock_at_station applies the reverse conversion.
  rotation.y = -physics->rotation_angle;
  energy->update(delta);
  _cloak_upkeep(delta);
  _shield_upkeep(delta);
  _afterburner_upkeep(delta);
  _update_effect_timers(delta);
  _weapon_heat_step(delta);
  _console_warp_step(delta);
  _apply_team_marker();
  _update_trail_and_sound();
}

void BaseShip::_read_local_input(float /*delta*/) {
  vz::Input& in = get_tree()->input();
  // A running ship script or the onboard autopilot keeps the controls unless
  // the pilot steers.
  const ScriptRunState* script = script_manager.get();
  const SteeringAutomation* pilot = autopilot_system.get();
  const bool automated = (script && script->is_script_running()) || (pilot && pilot->is_steering_ship());
  bool steering = false;
  for (const char* a : {"thrust", "reverse", "rotate_left", "rotate_right"}) steering = steering || in.is_action_pressed(a);
  // Without automation the values are written even when no key is held, which is what brings them
  // back to 0 on release. Under automation that write would wipe out the script's or autopilot's
  // values each tick, so it waits for a steering key.
  if (!automated || steering) {
    // Forward wins when both keys are held, and reverse has half the strength.
    input_thrust = in.is_action_pressed("thrust") ? 1.0f : in.is_action_pressed("reverse") ? -0.5f : 0.0f;
    input_rotation = in.is_action_pressed("rotate_left") ? -1.0f : in.is_action_pressed("rotate_right") ? 1.0f : 0.0f;
  }
  input_vertical = in.is_action_pressed("move_up") ? 1.0f : in.is_action_pressed("move_down") ? -1.0f : 0.0f;
  // Touch input overrides the keys only where it is not 0, so a resting touch control does not
  // cancel the keyboard. Thrust is not limited here; _manual_flight does that.
  if (auto* touch = dynamic_cast<TouchSteering*>(get_tree()->get_first_node_in_group(TOUCH_STEERING_GROUP))) {
    const float thrust = touch->get_thrust();
    const float turn = std::clamp(touch->get_rotation_input(), -1.0f, 1.0f);
    if (thrust != 0.0f) input_thrust = thrust;
    if (turn != 0.0f) input_rotation = turn;
  }
  _hold_key_warp_input(in.is_action_pressed("warp_speed"));
  // Working the warp key can leave the ship dead, and then no other key press is acted on.
  if (!is_alive) return;
  if (in.is_action_just_pressed("toggle_autopilot")) toggle_autopilot();
  if (autopilot_enabled) {
    if (in.is_action_just_pressed("autopilot_speed_up"))
      set_autopilot_speed(autopilot_target_speed + 1.0f);
    else if (in.is_action_just_pressed("autopilot_speed_down"))
      set_autopilot_speed(autopilot_target_speed - 1.0f);
  }
  if (in.is_action_just_pressed("fire_bullet")) {
    // The flag records the press for consume_fire_flags, and it is set even when fire_bullet
    // refuses the shot for lack of energy.
    input_fire_bullet = true;
    fire_bullet();
  }
  if (in.is_action_just_pressed("fire_bomb")) {
    input_fire_bomb = true;
    fire_bomb();
  }
  if (in.is_action_just_pressed("special_ability")) activate_special_ability();
}

void BaseShip::_manual_flight(float delta) {
  // Scripts, touch and network can all write these members. Limiting them at the point of use
  // covers every source, and a value that is not finite becomes 0 instead of spreading into the
  // velocity.
  input_thrust = clamp_control(input_thrust);
  input_rotation = clamp_control(input_rotation);
  input_vertical = clamp_control(input_vertical);
  physics->apply_rotation(delta, input_rotation);
  physics->apply_thrust(delta, input_thrust, input_vertical);
  physics->is_afterburner_active = is_afterburner_active;
}

void BaseShip::_cloak_upkeep(float delta) {
  // The energy is asked for only while cloaked, as the left side is tested first; the cloak drops
  // on the first tick that cannot be paid.
  if (is_cloaked && !energy->consume_per_second("stealth", delta)) uncloak();
}

void BaseShip::_shield_upkeep(float delta) {
  // A negative timer marks a shield raised by toggle_shield, which is paid for from energy. A
  // shield from a prize has a positive timer and costs nothing while it lasts.
  if (has_shield && shield_timer < 0.0f && !energy->consume_per_second("shield", delta)) {
    has_shield = false;
    shield_timer = 0.0f;
    _set_shield_visible(false);
  }
}

void BaseShip::_update_effect_timers(float delta) {
  // Returns true once, on the tick a timer runs out; timers at or below 0 are idle. With ticks of
  // 0.02, a timer of 0.05 goes to 0.03, 0.01 and then -0.01, which reports the end. The -1 of a
  // toggled shield is left untouched.
  auto run = [delta](float& t) {
    if (t <= 0.0f) return false;
    t -= delta;
    return t <= 0.0f;
  };
  if (run(shield_timer)) {
    // The timer may come to rest just below 0, which _shield_upkeep would take for a toggled
    // shield; with has_shield cleared it draws no energy.
    has_shield = false;
    _set_shield_visible(false);
  }
  if (run(super_timer)) {
    has_super = false;
    // The levels go back to the ship type's defaults, not to those held before the prize, so
    // upgrades collected earlier are lost.
    if (ship_data) {
      bullet_level = ship_data->default_bullet_level;
      bomb_level = ship_data->default_bomb_level;
    }
  }
  if (run(multifire_timer)) has_multifire = false;
  if (run(bounce_timer)) has_bounce = false;
  // A ship type with a cloak of its own is not uncloaked by the timer.
  if (run(cloak_timer) && !(ship_data && ship_data->can_cloak)) uncloak();
  if (run(stealth_timer)) has_stealth = false;
  if (run(xradar_timer)) has_x_radar = false;
  if (run(antiwarp_timer)) has_antiwarp = false;
}

// --- weapons and abilities --------------------------------------------------

void BaseShip::_emit_fire(const std::string& type, const glm::vec3& pos, const glm::vec3& dir) {
  // The ship only announces the shot; creating a projectile is up to whoever listens to this
  // signal.
  weapon_fired.emit(type, pos, dir);
  _play_weapon_sound(type);
}

void BaseShip::_play_weapon_sound(const std::string& weapon) {
  // The audio child serves as a switch here: a ship without it is silent, though the sound itself
  // comes from the root's player under a name such as "bullet_fire".
  if (!weapon_audio || !get_tree()) return;
  if (auto* sp = dynamic_cast<SoundPlayer*>(get_tree()->get_root()->find_child(SoundPlayer::NODE_NAME, false)))
    sp->play_sfx(weapon + "_fire", get_global_position());
}

void BaseShip::fire_bullet() {
  if (!_can_fire() || !energy || !physics) return;
  // Limiting the level keeps the key among the four costs: level 0 pays for "bullet_l1" and level
  // 7 for "bullet_l4".
  std::string key = "bullet_l" + std::to_string(std::clamp(bullet_level, 1, 4));
  if (!energy->can_afford(key) || !energy->consume(key)) return;
  glm::vec3 fwd = physics->get_forward_direction();
  // The shot starts 2 units ahead of the ship's centre, along the heading.
  _emit_fire("bullet", get_global_position() + fwd * 2.0f, fwd);
}

void BaseShip::fire_bomb() {
  if (!_can_fire() || !energy || !physics) return;
  std::string key = "bomb_l" + std::to_string(std::clamp(bomb_level, 1, 4));
  if (!energy->can_afford(key) || !energy->consume(key)) return;
  glm::vec3 fwd = physics->get_forward_direction();
  _emit_fire("bomb", get_global_position() + fwd * 2.0f, fwd);
}

void BaseShip::fire_mine() {
  // All conditions come before the payment, so a refused mine costs neither energy nor stock.
  if (!_can_fire() || !energy || !physics || mine_count <= 0 || !energy->can_afford("mine")) return;
  energy->consume("mine");
  mine_count -= 1;
  glm::vec3 fwd = physics->get_forward_direction();
  // Laid 2 units behind the ship, with a zero direction because it is not shot anywhere.
  _emit_fire("mine", get_global_position() - fwd * 2.0f, glm::vec3(0.0f));
}

void BaseShip::fire_burst() {
  if (!_can_fire() || !energy || !physics || !has_burst || !energy->can_afford("burst")) return;
  energy->consume("burst");
  // One prize gives one burst; the thor and the repel are used up in the same way.
  has_burst = false;
  _emit_fire("burst", get_global_position(), physics->get_forward_direction());
}

void BaseShip::fire_thor() {
  if (!_can_fire() || !energy || !physics || !has_thor || !energy->can_afford("thor")) return;
  energy->consume("thor");
  has_thor = false;
  _emit_fire("thor", get_global_position(), physics->get_forward_direction());
}

void BaseShip::fire_repel() {
  if (!_can_fire() || !energy || !has_repel || !energy->can_afford("repel")) return;
  energy->consume("repel");
  has_repel = false;
  _emit_fire("repel", get_global_position(), glm::vec3(0.0f));
}

// The ability depends on the ship type: 3 and 6 switch the cloak, 5 only lets go of what it is
// attached to, and 8 fires a repel, which still needs has_repel. Other types do nothing.
void BaseShip::activate_special_ability() {
  switch (ship_id) {
    case 3:
    case 6:
      if (is_cloaked)
        uncloak();
      else
        cloak();
      break;
    case 5:
      if (attached_to) {
        attached_to.reset();
        ability_activated.emit("detach");
      }
      break;
    case 8:
      fire_repel();
      break;
    default:
      break;
  }
}

void BaseShip::cloak() {
  // Only checks that the cost could be met; _cloak_upkeep does the charging while the cloak is on.
  if (!energy || !energy->can_afford("stealth")) return;
  is_cloaked = true;
  ability_activated.emit("cloak");
  _apply_cloak_look(true);
}

void BaseShip::uncloak() {
  is_cloaked = false;
  _apply_cloak_look(false);
}

void BaseShip::_apply_cloak_look(bool cloaked) {
  vz::MeshInstance* root = mesh.get();
  if (!root) return;
  if (!root->material) root->material = vz::Material::make(glm::vec4(1.0f));
  // Our own copy: a scene may share one material between ships.
  root->material = std::make_shared<vz::Material>(*root->material);
  root->material->transparent = true;
  auto mat = root->material;
  float to = cloaked ? 0.1f : 1.0f;  // opacity
  // Outside the tree no tween is started, so the final opacity is set at once.
  if (!is_inside_tree()) {
    mat->albedo_color.a = to;
    _set_model_alpha(to);
    return;
  }
  auto tw = create_tween();
  // The callbacks hold the material itself, so it outlives a later call that gives the mesh a new
  // copy.
  tw->tween_property<float>([mat] { return mat->albedo_color.a; },
                            [this, mat](float a) {
                              mat->albedo_color.a = a;
                              _set_model_alpha(a);
                            },
                            to, 0.3);
}

bool BaseShip::toggle_shield() {
  if (has_shield) {
    has_shield = false;
    shield_timer = 0.0f;
    _set_shield_visible(false);
    return false;
  }
  has_shield = true;
  // Marks the shield as lasting until it is switched off or the energy fails, which is how
  // _shield_upkeep tells it from a timed one.
  shield_timer = -1.0f;
  _set_shield_visible(true);
  return true;
}

void BaseShip::_set_shield_visible(bool on) {
  if (auto* s = shield_effect.get()) s->visible = on;
}

void BaseShip::_flash_shield() {
  vz::MeshInstance* s = shield_effect.get();
  if (!s || !s->material) return;
  // The flash changes the opacity, so it works on a copy that no other ship's shield shares.
  s->material = std::make_shared<vz::Material>(*s->material);
  auto mat = s->material;
  mat->albedo_color.a = 1.0f;
  s->visible = true;
  if (!is_inside_tree()) return;
  auto tw = create_tween();
  tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; }, 0.0f,
                            0.2);
}

// --- damage, death, respawn ---------------------------------------------------

void BaseShip::take_damage(float amount, int attacker_id) {
  if (!std::isfinite(amount) || amount <= 0.0f) return;
  // Hits do nothing to a ship that is warping, dead, docked or fresh from the dock.
  if (warping_ || !is_alive || is_docked || _undock_grace_timer > 0.0f) return;
  if (has_shield) _flash_shield();
  if (!energy) return;
  // The energy system can signal depletion from inside its take_damage call. These two members let
  // _on_energy_depleted name the attacker; a depletion at any other time is reported with killer
  // 0.
  in_take_damage_ = true;
  damage_attacker_ = attacker_id;
  const float energy_before = energy->current_energy;
  energy->take_damage(amount);
  _note_damage(energy_before);
  // Listeners get the energy really lost: a drop from 200 to 150 reports 50, whatever the hit's
  // size, and a hit that takes nothing reports nothing.
  if (energy->current_energy < energy_before) damage_taken.emit(energy_before - energy->current_energy, attacker_id);
  in_take_damage_ = false;
  // Covers a ship left without energy that the depletion signal did not already end; is_alive
  // prevents a second death.
  if (energy->current_energy <= 0.0f && is_alive) die(attacker_id);
}

void BaseShip::_on_energy_depleted() { die(in_take_damage_ ? damage_attacker_ : 0); }

void BaseShip::die(int killer_id) {
  // Repeated calls stop here, so ship_destroyed is emitted once per life.
  if (is_docked || _undock_grace_timer > 0.0f || !is_alive) return;
  is_alive = false;
  bool exploration = false;
  if (vz::SceneTree* t = get_tree())
    if (auto* gm = dynamic_cast<GameModeQuery*>(t->get_root()->find_child(GameModeQuery::NODE_NAME, false)))
      exploration = gm->is_exploration_mode();
  respawn_timer = exploration ? RESPAWN_TIME_EXPLORATION : RESPAWN_TIME;
  if (auto* m = mesh.get()) m->visible = false;
  if (auto* t = trail.get()) t->emitting = false;
  // A dead ship is inert: nothing collides with it or sees it.
  collision_layer = 0;
  collision_mask = 0;
  // Sent last, so listeners find the respawn timer set and the ship already hidden and out of
  // collisions.
  ship_destroyed.emit(killer_id);
}

void BaseShip::_stop_flight() {
  velocity = glm::vec3(0.0f);
  if (physics) {
    // Clearing the body's velocity alone would not do, as the next tick copies this one over it.
    // The throttles go too, so that old thrust does not carry on.
    physics->velocity = glm::vec3(0.0f);
    physics->current_throttle = 0.0f;
    physics->target_throttle = 0.0f;
  }
}

void BaseShip::respawn(const glm::vec3& spawn_position) {
  set_global_position(spawn_position);
  velocity = glm::vec3(0.0f);
  if (physics) {
    physics->velocity = glm::vec3(0.0f);
    // Heading and yaw are reset together, since the tick derives the yaw from the heading. Weapon
    // levels, mines and prize timers are left as they are.
    physics->rotation_angle = 0.0f;
  }
  rotation.y = 0.0f;
  if (energy) energy->set_full();
  is_alive = true;
  collision_layer = SHIP_LAYER;
  collision_mask = SHIP_MASK;
  if (auto* m = mesh.get()) m->visible = true;
  if (is_cloaked) {
    is_cloaked = false;
    _apply_cloak_look(false);
  }
  is_afterburner_active = false;
  warping_ = false;
  warp_charge = 0.0f;
}

void BaseShip::respawn_at_nearest_station() {
  const glm::vec3 here = get_global_position();
  std::vector<vz::Node3D*> stations;
  ArenaServices* arena = nullptr;
  // The closest ancestor that offers arena services supplies the stations; only without one is the
  // tree's "stations" group searched and sorted by distance from where the ship died.
  for (vz::Node* p = get_parent(); p && !arena; p = p->get_parent()) arena = dynamic_cast<ArenaServices*>(p);
  if (arena) {
    stations = arena->get_stations_nearest_first(here);
  } else if (vz::SceneTree* t = get_tree()) {
    for (vz::Node* n : t->get_nodes_in_group("stations"))
      if (auto* s3 = dynamic_cast<vz::Node3D*>(n)) stations.push_back(s3);
    std::stable_sort(stations.begin(), stations.end(), [&](vz::Node3D* a, vz::Node3D* b) {
      return glm::length(a->get_global_position() - here) < glm::length(b->get_global_position() - here);
    });
  }
  if (stations.empty()) {
    // With no station at all the ship comes back at the origin.
    respawn(glm::vec3(0.0f));
    return;
  }
  vz::Node3D* nearest = stations.front();
  const glm::vec3 beside = nearest->get_global_position() + glm::vec3(0.0f, 0.0f, 20.0f);
  if (!dynamic_cast<StationServices*>(nearest)) {
    respawn(beside);
    return;
  }
  bool placed = false;
  for (vz::Node3D* s : stations) {
    auto* dock = dynamic_cast<StationServices*>(s);
    if (!dock) continue;
    // The first docking station gets the full respawn, so the ship is alive and at the station
    // when asked to dock. Further tries only move it, as its state is already reset.
    if (!placed) {
      respawn(s->get_global_position());
      placed = true;
    } else {
      set_global_position(s->get_global_position());
    }
    if (dock->dock_ship(this)) {
      is_docked = true;
      _undock_grace_timer = 0.0f;
      _stop_flight();
      _on_exit_atmosphere(nullptr);
      return;
    }
  }
  // Every station is full: fly from beside the nearest one, protected.
  set_global_position(beside);
  is_docked = false;
  docked_at_station.reset();
  is_initialized = true;
  _undock_grace_timer = UNDOCK_GRACE_TIME;
  _stop_flight();
  _on_exit_atmosphere(nullptr);
}

// --- prizes -------------------------------------------------------------------

const char* BaseShip::prize_name(int index) {
  return (index >= 0 && index < PRIZE_COUNT) ? PRIZE_NAMES[index] : PRIZE_NAMES[0];
}

bool BaseShip::collect_prize(const vz::Variant& prize_type, int value) {
  // Counted before the kind is known, so even a prize that is refused raises the bounty.
  bounty += 1;
  std::string name;
  if (prize_type.is_number_integer()) {
    long long i = prize_type.get<long long>();
    // A number out of range acts as "energy": both -1 and 23 do.
    name = (i >= 0 && i < PRIZE_COUNT) ? PRIZE_NAMES[i] : PRIZE_NAMES[0];
  } else {
    name = prize_type.is_string() ? prize_type.get<std::string>() : prize_type.dump();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  // Two texts from here on: effect decides what happens, while listeners are told name. A prize
  // given as the text "4" acts as a mine but is reported as "4".
  std::string effect = name;
  // The digit texts of the kinds before "random" act as those kinds.
  if (!effect.empty() && effect.size() <= 2 && std::all_of(effect.begin(), effect.end(), ::isdigit)) {
    int i = std::stoi(effect);
    // The limit of two digits keeps the conversion from overflowing. Texts from "22" up stay
    // digits, and _apply_prize refuses them.
    if (i <= 21) effect = PRIZE_NAMES[i];
  }
  if (!_apply_prize(effect, value)) return false;
  prize_collected.emit(name);
  return true;
}

// Returns false for a name it does not know, "random" included. Bricks, decoys and portals are
// accepted and reported as collected, but change nothing on the ship.
bool BaseShip::_apply_prize(const std::string& n, int value) {
  if (n == "energy") {
    // A value of 0 or less means the standard 500.
    if (energy) energy->heal(value > 0 ? static_cast<float>(value) : 500.0f);
  } else if (n == "full_energy") {
    if (energy) energy->set_full();
  } else if (n == "bullet_upgrade") {
    bullet_level = std::min(bullet_level + 1, 4);
  } else if (n == "bomb_upgrade") {
    bomb_level = std::min(bomb_level + 1, 4);
  } else if (n == "mine") {
    mine_count += std::max(value, 1);
  } else if (n == "burst") {
    has_burst = true;
  } else if (n == "thor") {
    has_thor = true;
  } else if (n == "repel") {
    has_repel = true;
  } else if (n == "rocket") {
    rocket_count += std::max(value, 1);
  } else if (n == "brick" || n == "decoy" || n == "portal") {
  } else if (n == "cloak") {
    // A ship type that can cloak by itself gains nothing here, yet the prize still counts as
    // collected.
    if (!ship_data || !ship_data->can_cloak) {
      cloak_timer = EFFECT_DURATION;
      cloak();
    }
  } else if (n == "stealth") {
    has_stealth = true;
    stealth_timer = EFFECT_DURATION;
  } else if (n == "xradar") {
    has_x_radar = true;
    xradar_timer = EFFECT_DURATION;
  } else if (n == "antiwarp") {
    has_antiwarp = true;
    antiwarp_timer = EFFECT_DURATION;
  } else if (n == "shield") {
    has_shield = true;
    // Replaces the -1 of a toggled shield, which then becomes a timed one and stops drawing
    // energy.
    shield_timer = EFFECT_DURATION;
    _set_shield_visible(true);
  } else if (n == "super") {
    has_super = true;
    super_timer = EFFECT_DURATION;
    bullet_level = 4;
    bomb_level = 4;
  } else if (n == "multifire") {
    has_multifire = true;
    multifire_timer = EFFECT_DURATION;
  } else if (n == "bounce") {
    has_bounce = true;
    bounce_timer = EFFECT_DURATION;
  } else if (n == "proximity") {
    has_proximity = true;
  } else if (n == "shrapnel") {
    has_shrapnel = true;
  } else {
    return false;
  }
  return true;
}

// --- docking --------------------------------------------------------------------

void BaseShip::dock_at_station(vz::Node3D* station) {
  is_docked = true;
  docked_at_station = station;
  is_initialized = false;
  engine_rpm = 0.0f;
  target_rpm = 0.0f;
  _stop_flight();
  // Face the way the slot turned us, so the undock does not snap the heading.
  if (physics) physics->rotation_angle = ShipPhysics::wrap_angle(-rotation.y);
}

void BaseShip::launch_from_dock() {
  is_initialized = true;
  // The grace time only starts to run down in flight, as the tick returns before it for docked
  // ships.
  _undock_grace_timer = UNDOCK_GRACE_TIME;
  _stop_flight();
  // Control values left from before docking would otherwise push the ship off on its first tick.
  input_thrust = input_rotation = input_vertical = 0.0f;
  if (vz::Node3D* station = docked_at_station.get()) {
    glm::vec3 away = get_global_position() - station->get_global_position();
    // A ship almost at the station's centre has no usable direction, so it leaves along +z.
    // Otherwise it moves 5 units outward: from 10 units away to 15.
    glm::vec3 dir = glm::length(away) < 0.1f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(away);
    set_global_position(get_global_position() + dir * 5.0f);
    if (auto* dock = dynamic_cast<StationServices*>(station)) dock->undock_ship(this);
  }
  is_docked = false;
  docked_at_station.reset();
  // Off the dock the engines run, whatever the start-up checklist says.
  if (auto* engines = engine_system.get()) engines->restart_all();
}

void BaseShip::grant_invulnerability(double seconds) {
  if (!energy || !get_tree() || !std::isfinite(seconds) || seconds <= 0.0) return;
  // Grants do not add up and never shorten: 5 seconds given while 10 remain leave the 10.
  invulnerable_until_ = std::max(invulnerable_until_, get_tree()->get_time() + seconds);
  energy->set_invulnerable(true);
}

void BaseShip::_expire_invulnerability() {
  // A negative time means nothing is pending; without that test the protection would be switched
  // off again on every tick.
  if (invulnerable_until_ < 0.0 || !get_tree() || get_tree()->get_time() < invulnerable_until_) return;
  invulnerable_until_ = -1.0;
  if (energy) energy->set_invulnerable(false);
}

void BaseShip::set_speed_modifier(float factor) {
  // A factor that is negative or not finite is ignored and the old one stays; 0 is accepted.
  if (!std::isfinite(factor) || factor < 0.0f) return;
  speed_modifier_ = factor;
  if (physics) physics->speed_modifier = factor;
}

// --- steering and network ---------------------------------------------------------

bool BaseShip::is_thrusting() const { return std::abs(input_thrust) > 0.1f; }
float BaseShip::get_max_speed() const { return physics ? physics->max_speed : 400.0f; }
glm::vec3 BaseShip::get_ship_velocity() const { return physics ? physics->velocity : velocity; }

vz::Variant BaseShip::get_network_state() const {
  vz::Variant v = vz::Variant::object();
  v["pos"] = vec3_record(get_global_position());
  // Before set-up an empty object takes the place of the missing system, so the key is present
  // either way.
  v["physics"] = physics ? physics->serialize() : vz::Variant::object();
  v["energy"] = energy ? energy->serialize() : vz::Variant::object();
  v["input_t"] = input_thrust;
  v["input_r"] = input_rotation;
  v["input_v"] = input_vertical;
  v["cloak"] = is_cloaked;
  v["warp"] = warping_;
  v["alive"] = is_alive;
  return v;
}

// Every key is optional and is applied by itself, so a partial state changes only what it names,
// and the keys read here with the wrong type are skipped.
void BaseShip::apply_network_state(const vz::Variant& state) {
  if (!state.is_object()) return;
  glm::vec3 pos;
  if (auto it = state.find("pos"); it != state.end() && read_vec3(*it, pos)) set_global_position(pos);
  if (auto it = state.find("physics"); it != state.end() && physics) physics->deserialize(*it);
  if (auto it = state.find("energy"); it != state.end() && energy) energy->deserialize(*it);
  if (auto it = state.find("input_v"); it != state.end() && it->is_number())
    input_vertical = clamp_control(it->get<float>());
  if (auto it = state.find("cloak"); it != state.end() && it->is_boolean()) {
    is_cloaked = it->get<bool>();
    _apply_cloak_look(is_cloaked);
  }
  if (auto it = state.find("warp"); it != state.end() && it->is_boolean()) warping_ = it->get<bool>();
  if (auto it = state.find("alive"); it != state.end() && it->is_boolean()) {
    // Mirrors what die and respawn do to visibility and collisions, but emits no ship_destroyed
    // and leaves the respawn timer alone.
    is_alive = it->get<bool>();
    if (auto* m = mesh.get()) m->visible = is_alive;
    collision_layer = is_alive ? SHIP_LAYER : 0;
    collision_mask = is_alive ? SHIP_MASK : 0;
  }
}

}  // namespace game
