// The ship's cruise autopilot, its hold-key and console warps, the steering
// interface of the onboard autopilot and ship scripts, and the console's
// read-outs.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Used in set_target_rotation to scale a heading error, so that half a turn counts as 1.
constexpr float PI = 3.14159265358979323846f;
constexpr float ARENA_HALF_SIZE = 4000.0f;
constexpr float CRUISE_EDGE_MARGIN = 200.0f;
// Entry multiplies the velocity by this and _leave_hold_key_warp divides by it, so both must keep
// using the same value.
constexpr float HOLD_WARP_MULTIPLIER = 10.0f;
// A hold-key warp ends this long after entry, or when the key is released.
constexpr float HOLD_WARP_DURATION = 2.0f;
constexpr float CONSOLE_WARP_DURATION = 2.0f;
constexpr float DEFAULT_CONSOLE_WARP_MULTIPLIER = 5.0f;

// Answers the zero vector for lengths up to 1e-6, where a division would give NaN or a meaningless
// direction. An infinite component passes the length test and comes out as NaN, so
// apply_autopilot_input checks the result for finite values.
glm::vec3 safe_normalize(const glm::vec3& v) {
  float l = glm::length(v);
  return l > 1e-6f ? v / l : glm::vec3(0.0f);
}

// A radius that is not a number, or is NaN or infinite, becomes the fallback, so it cannot spoil
// the distance sums in push.
float meta_radius(const vz::Node* n, float fallback) {
  vz::Variant r = n->get_meta("radius");
  if (!r.is_number()) return fallback;
  float f = r.get<float>();
  return std::isfinite(f) ? f : fallback;
}

}  // namespace

// --- cruise autopilot ----------------------------------------------------------

void BaseShip::toggle_autopilot() {
  autopilot_enabled = !autopilot_enabled;
  autopilot_toggled.emit(autopilot_enabled);
  _play_sound(autopilot_enabled ? "autopilot_on" : "autopilot_off");
}

void BaseShip::set_autopilot(bool enabled) {
  // Listeners hear of real changes only; setting the state it already has is silent. Unlike
  // toggle_autopilot, this plays no sound.
  if (autopilot_enabled == enabled) return;
  autopilot_enabled = enabled;
  autopilot_toggled.emit(enabled);
}

void BaseShip::set_autopilot_speed(float speed) {
  if (!std::isfinite(speed)) return;
  const float top = 0.8f * get_max_speed();
  // The inner max keeps the upper bound at 1 or more, because std::clamp needs ordered bounds. A
  // top speed of 100 allows 1 to 80; a top speed of 1 gives 0.8, so the result is 1.
  autopilot_target_speed = std::clamp(speed, 1.0f, std::max(1.0f, top));
}

void BaseShip::_cruise_autopilot_step(float delta) {
  if (!is_alive || !physics) return;
  const float speed = physics->get_speed();
  // Avoidance comes first: while it gives a direction the ship turns and slows, and the speed
  // holding further down is skipped.
  const glm::vec3 avoid = _cruise_avoidance_direction();
  if (avoid != glm::vec3(0.0f)) {
    // Heading 0 points along -z and a quarter turn along +x: (0, 0, -1) gives 0 and (1, 0, 0)
    // gives pi/2.
    const float target = std::atan2(avoid.x, -avoid.z);
    const float diff = ShipPhysics::angle_difference(physics->rotation_angle, target);
    // Errors up to 0.1 rad are left alone so the nose does not hunt around the target. Beyond that
    // the turn grows with the error up to 1 rad: at the default rate of 1.5, an error of 0.3 asks
    // for 0.45 and one of -2 asks for -1.5.
    if (std::abs(diff) > 0.1f) {
      const float s = std::copysign(std::min(std::abs(diff), 1.0f), diff);
      physics->apply_rotation(delta, s * autopilot_turn_rate);
    }
    if (speed > autopilot_target_speed * 0.5f) physics->velocity *= 0.98f;
    return;
  }
  // Between the target and 1.2 times the target nothing is done, which keeps thrust and damping
  // from alternating. With the default of 5 the ship pushes below 5, coasts from 5 to 6 and is
  // damped above 6.
  if (speed < autopilot_target_speed)
    physics->apply_thrust(delta, 0.5f, 0.0f);
  else if (speed > autopilot_target_speed * 1.2f)
    physics->velocity *= 0.995f;
}

// Adds up weighted pushes away from planets, asteroids, structures and the arena edge, and answers
// a unit direction, or exactly zero when there is nothing to avoid. The cruise step compares
// against that exact zero.
glm::vec3 BaseShip::_cruise_avoidance_direction() {
  vz::SceneTree* tree = get_tree();
  if (!tree) return glm::vec3(0.0f);
  const glm::vec3 p = get_global_position();
  const float range = autopilot_avoidance_range;
  glm::vec3 sum(0.0f);
  const float none = std::numeric_limits<float>::quiet_NaN();
  // Pushes away from `n` with an urgency that grows inside its band; answers
  // the margin left, or NaN when `n` is out of reach.
  auto push = [&](vz::Node* n, float safe, float band, float weight) {
    auto* n3 = dynamic_cast<vz::Node3D*>(n);
    // The ship itself may be in a group, and a band of zero or less, as from an avoidance range of
    // 0, would break the division by band.
    if (!n3 || n3 == this || band <= 0.0f) return none;
    const glm::vec3 to = n3->get_global_position() - p;
    const float dist = glm::length(to);
    if (dist >= safe + band) return none;
    // Urgency is 1 at the safe distance or nearer and falls to 0 at the outer end of the band. A
    // planet of radius 50 has a safe distance of 125; with a range of 200 and the ship 225 away,
    // urgency is 1 - 100/200 = 0.5, and weight 2 makes the push 1.0.
    const float urgency = std::clamp(1.0f - (dist - safe) / band, 0.0f, 1.0f);
    if (urgency > 0.0f) sum -= safe_normalize(to) * urgency * weight;
    return dist - safe;
  };
  float closest_planet = std::numeric_limits<float>::infinity();
  for (vz::Node* n : tree->get_nodes_in_group("planets")) {
    const float margin = push(n, meta_radius(n, 50.0f) * 2.5f, range, 2.0f);
    // Emits for each planet nearer than those before it in the group, so margins of 80, 30 and 50
    // send two signals in one step. The margin is negative inside the safe distance.
    if (!std::isnan(margin) && margin < closest_planet) {
      closest_planet = margin;
      autopilot_collision_avoided.emit("Planet");
    }
  }
  for (vz::Node* n : tree->get_nodes_in_group("asteroids")) push(n, meta_radius(n, 10.0f) + 20.0f, range * 0.5f, 1.0f);
  for (vz::Node* n : tree->get_nodes_in_group("structures")) push(n, 50.0f, range * 0.3f, 0.5f);
  // The edge push starts 3800 out on x and z and grows linearly: at x = 3900 it is -0.5, at x =
  // -3900 it is +0.5. Height is not limited here.
  const float inner = ARENA_HALF_SIZE - CRUISE_EDGE_MARGIN;
  for (int axis : {0, 2}) {
    if (p[axis] > inner) sum[axis] -= (p[axis] - inner) / CRUISE_EDGE_MARGIN;
    if (p[axis] < -inner) sum[axis] -= (p[axis] + inner) / CRUISE_EDGE_MARGIN;
  }
  // Weak or cancelling pushes count as none, which also keeps a zero sum away from normalize. At x
  // = 3810 the edge gives just 0.05, so the ship flies on.
  return glm::length(sum) > 0.1f ? glm::normalize(sum) : glm::vec3(0.0f);
}

// --- hold-key warp --------------------------------------------------------------

void BaseShip::_hold_key_warp_input(bool held) {
  if (!held) {
    // Both warps share warp_charge and warping_. The tests for hold_warp_active_ and
    // is_warp_charging keep a released key from ending a console warp or wiping its charge.
    if (hold_warp_active_ && warping_) {
      _leave_hold_key_warp();
    } else if (warp_charge > 0.0f && !warping_ && !is_warp_charging) {
      warp_charge = 0.0f;
    }
    return;
  }
  if (warp_cooldown > 0.0f || warping_ || !energy || !physics) return;
  // Affordability is tested on each charging step, but the energy is taken once, when the charge
  // is full. A step that cannot afford it leaves the charge standing until the key is released.
  if (!energy->can_afford("warp_charge")) return;
  warp_charge += static_cast<float>(get_tree() ? get_tree()->get_physics_step() : 1.0 / 60.0);
  if (warp_charge < WARP_CHARGE_TIME) return;
  // The payment can still be refused at this point; charging then starts again from zero.
  if (!energy->consume("warp_charge")) {
    warp_charge = 0.0f;
    return;
  }
  warping_ = true;
  hold_warp_active_ = true;
  hold_warp_time_ = 0.0f;
  physics->velocity *= HOLD_WARP_MULTIPLIER;
  ability_activated.emit("warp");
}

void BaseShip::_hold_key_warp_timer(float delta) {
  if (!hold_warp_active_) return;
  // A respawn or the network ended the warp: nothing to undo.
  if (!warping_) {
    hold_warp_active_ = false;
    return;
  }
  hold_warp_time_ += delta;
  if (hold_warp_time_ >= HOLD_WARP_DURATION) _leave_hold_key_warp();
}

// Reached by key release or by the timer; clearing hold_warp_active_ first stops the other path
// from dividing the velocity again. Dividing, rather than restoring a saved velocity, keeps
// changes made during the warp: 40 becomes 400, and if it has dropped to 300 the ship leaves at
// 30.
void BaseShip::_leave_hold_key_warp() {
  hold_warp_active_ = false;
  warping_ = false;
  warp_charge = 0.0f;
  warp_cooldown = WARP_COOLDOWN_TIME;
  if (physics) physics->velocity /= HOLD_WARP_MULTIPLIER;
}

// --- console warp ---------------------------------------------------------------

bool BaseShip::is_warp_ready() const {
  return warp_cooldown <= 0.0f && !warping_ && !is_warp_charging && is_initialized;
}

void BaseShip::engage_warp() {
  if (!is_warp_ready()) return;
  is_warp_charging = true;
  warp_charge = 0.0f;
  _play_sound("warp_charge");
}

void BaseShip::abort_warp() {
  // Works during the charge alone. Once _start_console_warp has cleared the flag, a running warp
  // goes on to its timer.
  if (!is_warp_charging) return;
  is_warp_charging = false;
  warp_charge = 0.0f;
  _play_sound("warp_abort");
}

float BaseShip::get_warp_charge_progress() const {
  // A hold-key charge reads 0 here, since it never sets is_warp_charging. A console charge of 1.5
  // out of 3 seconds gives 0.5, shown as 50%.
  return is_warp_charging ? warp_charge / WARP_CHARGE_TIME : 0.0f;
}

std::string BaseShip::get_warp_status() const {
  // Tested in order of precedence; what falls through to the last line is a ship that is not
  // initialized.
  if (warping_) return "WARP ACTIVE";
  if (is_warp_charging) return fmt::format("CHARGING: {:.0f}%", get_warp_charge_progress() * 100.0f);
  if (warp_cooldown > 0.0f) return fmt::format("COOLDOWN: {:.0f}s", warp_cooldown);
  if (is_warp_ready()) return "READY";
  return "UNAVAILABLE";
}

void BaseShip::_console_warp_step(float delta) {
  if (!is_warp_charging) return;
  warp_charge += delta;
  if (warp_charge >= WARP_CHARGE_TIME) _start_console_warp();
}

void BaseShip::_start_console_warp() {
  is_warp_charging = false;
  warping_ = true;
  // Keeps _hold_key_warp_timer from dividing down a velocity that this warp did not multiply.
  hold_warp_active_ = false;
  warp_charge = 0.0f;
  float multiplier = DEFAULT_CONSOLE_WARP_MULTIPLIER;
  if (ship_data && ship_data->warp_speed_multiplier != 0.0f && std::isfinite(ship_data->warp_speed_multiplier))
    multiplier = ship_data->warp_speed_multiplier;
  // Sets the velocity outright instead of scaling it, so even a ship at rest jumps forward: a top
  // speed of 20 with the default multiplier gives 100.
  if (physics) physics->velocity = physics->get_forward_direction() * physics->max_speed * multiplier;
  _play_sound("warp_engage");
  vz::SceneTree* tree = get_tree();
  if (!tree) return;
  // The end runs even if the ship died and respawned meanwhile.
  tree->create_timer(CONSOLE_WARP_DURATION)->timeout.connect(this, [this] {
    // The cooldown starts at the end of the warp, not at its start, and the velocity is left as it
    // is.
    warping_ = false;
    warp_cooldown = WARP_COOLDOWN_TIME;
    _play_sound("warp_end");
  });
}

// --- steering interface -----------------------------------------------------------

void BaseShip::set_target_rotation(float angle) {
  if (!is_alive || !is_initialized || !physics || !std::isfinite(angle)) return;
  // The command grows with the error: a quarter turn at the default rate of 1.5 gives 0.5 * 1.5 =
  // 0.75, and from a third of a full turn upwards it is held at 1.
  const float diff = ShipPhysics::angle_difference(physics->rotation_angle, angle);
  // The turn goes through the turn command, as the pilot's would, so a copy
  // of the ship fed the same controls turns the same.
  input_rotation = std::clamp(diff / PI * autopilot_turn_rate, -1.0f, 1.0f);
}

void BaseShip::apply_autopilot_input(const glm::vec3& direction, float throttle) {
  if (!is_alive || !is_initialized || !physics) return;
  const glm::vec3 dir = safe_normalize(direction);
  // No push is no thrust command.
  if (!std::isfinite(throttle) || throttle <= 0.0f || dir == glm::vec3(0.0f) || !std::isfinite(dir.x + dir.y + dir.z)) {
    input_thrust = 0.0f;
    return;
  }
  // Aim the velocity at dir x min(throttle, 1) x top speed with the pilot's
  // two commands: thrust (the flight model's 180 a second at full throttle)
  // while the nose points along the push, brake while the ship drifts across
  // it, moves away or is too fast, coast while it turns.
  const float want = std::min(throttle, 1.0f) * get_max_speed();
  const glm::vec3 v = physics->velocity;
  const float speed = glm::length(v);
  const float speed_along = glm::dot(v, dir);
  // Sideways drift is the part of the velocity not along dir. The tolerance is 35% of the speed
  // but at least 10: 35 at speed 100, and 10 at speed 20.
  const float lateral = glm::length(v - dir * speed_along);
  const float along = glm::dot(physics->get_forward_direction(), dir);
  float command = 0.0f;
  if (lateral > std::max(10.0f, 0.35f * speed) || speed_along < -5.0f) {
    command = -1.0f;
  } else if (speed_along > want + 1.0f) {
    command = -0.5f;
  } else if (along > 0.7f) {
    // A cosine of 0.7 is about 45 degrees off the push. Throttle 0.5 with an alignment of 0.8
    // commands 0.4.
    command = std::clamp(throttle * along, 0.0f, 1.0f);
  }
  // Written on every pass, so coasting clears the previous thrust command.
  input_thrust = command;
}

// --- console read-outs -------------------------------------------------------------

std::string BaseShip::get_primary_weapon_name() const {
  static const char* names[] = {"Pulse Cannon", "Dual Pulse", "Triple Pulse", "Quad Pulse"};
  // Levels outside 1 to 4 take the nearest name: 0 reads as level 1 and 9 as level 4.
  return names[std::clamp(bullet_level, 1, 4) - 1];
}

void BaseShip::add_weapon_heat(float amount) {
  if (!std::isfinite(amount)) return;
  // Default shots 0.15 s apart add 0.1 and cool 0.045 between them, a net gain of 0.055 each,
  // until is_weapon_ready refuses at 0.95.
  weapon_heat = std::clamp(weapon_heat + amount, 0.0f, 1.0f);
  weapon_cooldown = WEAPON_FIRE_COOLDOWN;
}

std::string BaseShip::get_secondary_weapon_name() const {
  // With several owned at once, the first match in this order is the one shown.
  if (has_thor) return "Thor's Hammer";
  if (has_burst) return "Burst Gun";
  if (has_repel) return "Repel Field";
  if (rocket_count > 0) return "Rockets";
  return "None";
}

std::string BaseShip::get_bomb_type() const {
  if (has_proximity) return "Proximity";
  if (has_shrapnel) return "Shrapnel";
  static const char* names[] = {"Standard", "Enhanced", "Heavy", "Devastator"};
  return names[std::clamp(bomb_level, 1, 4) - 1];
}

void BaseShip::set_fire_mode(int mode) { fire_mode = std::clamp(mode, 0, 2); }
void BaseShip::set_targeting_mode(int mode) { targeting_mode = std::clamp(mode, 0, 2); }

float BaseShip::get_current_speed() const { return is_docked ? 0.0f : glm::length(velocity); }

float BaseShip::get_rpm_percentage() const {
  return max_engine_rpm > 0.0f ? engine_rpm / max_engine_rpm * 100.0f : 0.0f;
}

float BaseShip::get_health_percent() const {
  // A ship without an energy pool reads as full health.
  return energy ? energy->get_percent() * 100.0f : 100.0f;
}

void BaseShip::_note_damage(float energy_before) {
  // Equal or higher energy is no hit, and the negated comparison makes a NaN count as no hit too.
  if (!energy || !(energy->current_energy < energy_before)) return;
  if (vz::SceneTree* tree = get_tree()) last_damage_time_ = tree->get_time();
}

void BaseShip::_weapon_heat_step(float delta) {
  weapon_heat = std::max(0.0f, weapon_heat - WEAPON_COOLDOWN_RATE * delta);
  weapon_cooldown = std::max(0.0f, weapon_cooldown - delta);
}

void BaseShip::_play_sound(const char* name) {
  vz::SceneTree* tree = get_tree();
  if (!tree) return;
  if (auto* sp = dynamic_cast<SoundPlayer*>(tree->get_root()->find_child(SoundPlayer::NODE_NAME, false)))
    sp->play_sfx(name, get_global_position());
}

}  // namespace game
