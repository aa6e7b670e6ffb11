/*
 * Turns pilot input into velocity and heading, and packs that state for saving or blending.
 * apply_thrust() first moves the throttles towards the input, then accelerates or brakes, then
 * drags down speed above the cap. Rotation, gravity and bounces change the same velocity and
 * rotation_angle directly. The methods do not move a position; they leave the velocity for the
 * caller to use.
 */
#include "scripts/core/physics/ship_physics.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace game {

namespace {
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float PI = 3.14159265358979323846f;

float approach(float from, float to, float max_step) {
  if (from < to) return std::min(to, from + max_step);
  return std::max(to, from - max_step);
}

// Gives the fallback for a missing member, a wrong type or a figure that is not finite, so bad
// state cannot put NaN into the velocity.
float number(const vz::Variant& v, const char* key, float fallback = 0.0f) {
  if (!v.is_object()) return fallback;
  auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return fallback;
  float f = it->get<float>();
  return std::isfinite(f) ? f : fallback;
}

bool flag(const vz::Variant& v, const char* key) {
  if (!v.is_object()) return false;
  auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

float ShipPhysics::wrap_angle(float a) {
  if (!std::isfinite(a)) return 0.0f;
  float r = a - TWO_PI * std::floor(a / TWO_PI);
  // A tiny negative angle such as -1e-9 rounds up to a full turn in float; this keeps the result
  // below two pi.
  return r >= TWO_PI ? 0.0f : r;
}

// The signed short way round, from -pi up to but not including pi: from 6.0 to 0.2 gives about
// 0.48, not -5.8.
float ShipPhysics::angle_difference(float from, float to) {
  float d = (to - from) + PI;
  d = d - TWO_PI * std::floor(d / TWO_PI);
  return d - PI;
}

// Angle 0 faces -Z and a quarter turn faces +X.
glm::vec3 ShipPhysics::get_forward_direction() const {
  return {std::sin(rotation_angle), 0.0f, -std::cos(rotation_angle)};
}

void ShipPhysics::update_throttle(float delta, float thrust_input, float vertical_input) {
  // The sign is dropped, so braking has to spool up just as thrust does.
  target_throttle = std::abs(thrust_input);
  float rate = current_throttle < target_throttle ? SPOOL_RATE : SPOOL_DOWN_RATE;
  current_throttle = approach(current_throttle, target_throttle, rate * delta);
  float vtarget = std::abs(vertical_input);
  float vrate = vertical_throttle < vtarget ? SPOOL_RATE : SPOOL_DOWN_RATE;
  vertical_throttle = approach(vertical_throttle, vtarget, vrate * delta);
}

void ShipPhysics::apply_thrust(float delta, float thrust_input, float vertical_input) {
  update_throttle(delta, thrust_input, vertical_input);
  // With both throttles at rest the cap's drag is skipped too, so a coasting ship keeps its
  // velocity.
  if (current_throttle == 0.0f && vertical_throttle == 0.0f) return;
  float thrust = thrust_power * speed_modifier;
  if (is_afterburner_active) thrust *= afterburner_multiplier;
  if (thrust_input > 0.0f) {
    velocity += get_forward_direction() * current_throttle * thrust * delta;
  } else if (thrust_input < 0.0f) {
    float speed = get_speed();
    if (speed > 0.1f) {
      // Braking scales the velocity and stops at 0, so it never reverses the ship: a speed of 10
      // less a step of 2 gives a factor of 0.8.
      float slower = std::max(0.0f, speed - brake_power * current_throttle * delta);
      velocity *= slower / speed;
    }
  }
  if (vertical_input != 0.0f)
    velocity += glm::vec3(0.0f, vertical_input > 0.0f ? 1.0f : -1.0f, 0.0f) * vertical_throttle * thrust * 0.5f * delta;
  float cap = max_speed * speed_modifier;
  if (is_afterburner_active) cap *= afterburner_multiplier;
  float speed = get_speed();
  if (cap > 0.0f && speed > cap) {
    float ratio = speed / cap;
    // The cap is soft: at 1.5 times the cap with a delta of 0.1, the drag is 0.5 * 0.5 * 0.1 =
    // 0.025. One step removes at most 30 percent.
    float drag = std::clamp((ratio - 1.0f) * 0.5f * delta, 0.0f, 0.3f);
    velocity *= (1.0f - drag);
  }
}

void ShipPhysics::apply_rotation(float delta, float rotation_input) {
  rotation_angle = wrap_angle(rotation_angle + rotation_input * rotation_speed * delta);
}

// gravity_source serves as the direction of the pull, so it must point from the ship towards the
// source. Its length does not alter the strength; a near-zero one is ignored because it has no
// direction.
void ShipPhysics::apply_gravity_pull(const glm::vec3& gravity_source, float strength, float delta) {
  float len = glm::length(gravity_source);
  if (len > 1e-9f) velocity += gravity_source / len * strength * delta;
}

float ShipPhysics::get_overspeed_ratio() const {
  float speed = get_speed();
  if (speed <= max_speed) return 0.0f;
  float critical = max_speed * critical_speed_mult;
  // Without room between the two speeds the division below would fail, so any overspeed counts as
  // full.
  if (critical <= max_speed) return 1.0f;
  return std::clamp((speed - max_speed) / (critical - max_speed), 0.0f, 1.0f);
}

float ShipPhysics::get_speed_percent() const {
  if (max_speed <= 0.0f) return 0.0f;
  return std::clamp(get_speed() / max_speed, 0.0f, 1.5f);
}

void ShipPhysics::apply_collision_bounce(const glm::vec3& normal, float elasticity) {
  velocity = (velocity - 2.0f * glm::dot(velocity, normal) * normal) * elasticity;
}

vz::Variant ShipPhysics::serialize() const {
  vz::Variant v = vz::Variant::object();
  v["vx"] = velocity.x;
  v["vy"] = velocity.y;
  v["vz"] = velocity.z;
  v["rot"] = rotation_angle;
  v["ab"] = is_afterburner_active;
  v["thr"] = current_throttle;
  return v;
}

void ShipPhysics::deserialize(const vz::Variant& state) {
  // Members that are missing or unusable become 0 or false; they do not keep their earlier values.
  velocity = {number(state, "vx"), number(state, "vy"), number(state, "vz")};
  rotation_angle = wrap_angle(number(state, "rot"));
  is_afterburner_active = flag(state, "ab");
  current_throttle = number(state, "thr");
}

vz::Variant ShipPhysics::lerp_state(const vz::Variant& from, const vz::Variant& to, float weight) {
  vz::Variant v = vz::Variant::object();
  for (const char* k : {"vx", "vy", "vz"}) {
    float a = number(from, k), b = number(to, k);
    v[k] = a + (b - a) * weight;
  }
  float ra = number(from, "rot"), rb = number(to, "rot");
  // Blends along the short arc: 6.0 to 0.2 at weight 0.5 gives about 6.24, where a plain average
  // would swing through 3.1.
  v["rot"] = wrap_angle(ra + angle_difference(ra, rb) * weight);
  v["ab"] = flag(to, "ab");
  float ta = number(from, "thr"), tb = number(to, "thr");
  v["thr"] = ta + (tb - ta) * weight;
  return v;
}

}  // namespace game
