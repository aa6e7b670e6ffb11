#pragma once
// The flight model of one ship: heading, velocity, spooled throttles, thrust,
// braking and a soft speed cap. It holds no position; the ship moves its body
// by `velocity`. Heading a faces (sin a, 0, -cos a).
#include <glm/glm.hpp>

#include "engine/core/variant.h"

namespace game {

class ShipPhysics {
 public:
  static constexpr float SPOOL_RATE = 0.15f;
  static constexpr float SPOOL_DOWN_RATE = 0.3f;

  glm::vec3 velocity{0.0f};
  float rotation_angle = 0.0f;
  float current_throttle = 0.0f;
  float target_throttle = 0.0f;
  float vertical_throttle = 0.0f;
  float max_speed = 400.0f;
  float critical_speed_mult = 6.0f;
  float thrust_power = 180.0f;
  float rotation_speed = 2.5f;
  float afterburner_multiplier = 2.0f;
  float brake_power = 300.0f;
  bool is_afterburner_active = false;
  // Factor on thrust and the soft cap (a flag carrier flies slower).
  float speed_modifier = 1.0f;

  glm::vec3 get_forward_direction() const;
  void update_throttle(float delta, float thrust_input, float vertical_input = 0.0f);
  void apply_thrust(float delta, float thrust_input, float vertical_input = 0.0f);
  void apply_rotation(float delta, float rotation_input);
  glm::vec3 update(float delta) const { return velocity * delta; }
  void apply_external_force(const glm::vec3& force) { velocity += force; }
  void apply_gravity_pull(const glm::vec3& gravity_source, float strength, float delta);
  bool is_thrusting() const { return current_throttle > 0.1f; }
  float get_throttle_percent() const { return current_throttle; }
  float get_speed() const { return glm::length(velocity); }
  float get_overspeed_ratio() const;
  bool is_overspeed() const { return get_speed() > 1.2f * max_speed; }
  float get_speed_percent() const;
  void stop() { velocity = glm::vec3(0.0f); }
  void apply_collision_bounce(const glm::vec3& normal, float elasticity = 0.7f);

  vz::Variant serialize() const;
  void deserialize(const vz::Variant& state);
  static vz::Variant lerp_state(const vz::Variant& from, const vz::Variant& to, float weight);

  // An angle in [0, 2 pi), by a floored remainder.
  static float wrap_angle(float a);
  // The signed turn from `from` to `to`, in [-pi, pi).
  static float angle_difference(float from, float to);
};

}  // namespace game
