/*
 * Flies a homing rocket: each physics step turns direction toward a living target, or looks for a
 * new one, then moves and adds up the distance flown. Contact with a ship or obstacle, or reaching
 * the range, leads to explode, which takes effect once. The state to protect is direction:
 * steering, repel, the cone test and the visible rotation all rely on it being a unit vector.
 */
#include "scripts/projectiles/rocket.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/effects/explosion.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
constexpr float QUARTER_TURN = 1.5707963267948966f;

// Spherical interpolation of unit vectors; keeps `from` where the arc is
// undefined (parallel or opposite).
glm::vec3 slerp_dir(const glm::vec3& from, const glm::vec3& to, float t) {
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
  float c = std::clamp(glm::dot(from, to), -1.0f, 1.0f);
  float angle = std::acos(c);
  float s = std::sin(angle);
  if (angle < 1e-6f || s < 1e-6f) return from;
  // For a 90 degree arc and t = 0.5 both weights are about 0.707, which gives the direction at 45
  // degrees.
  glm::vec3 r = from * (std::sin((1.0f - t) * angle) / s) + to * (std::sin(t * angle) / s);
  return glm::length(r) > 1e-6f ? glm::normalize(r) : from;
}
}  // namespace

bool Rocket::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "speed") return read_float(value, speed);
  if (name == "damage") return read_float(value, damage);
  if (name == "turn_rate") return read_float(value, turn_rate);
  if (name == "max_range") return read_float(value, max_range);
  return Projectile::_set_field(name, value);
}

void Rocket::_ready() {
  collision_layer = PROJECTILE_LAYER;
  collision_mask = PROJECTILE_MASK;
  // Only bodies are connected, so touching another projectile's area does not set the rocket off.
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  _face_direction();
  _build();
  // Needs direction for the cone and owner_id to skip the owner, so both must be set before the
  // node becomes ready.
  acquire_target();
  _play("rocket_fire");
}

void Rocket::_build() {
  if (built_) return;
  built_ = true;
  auto body_mat = vz::Material::emissive({0.8f, 0.3f, 0.1f, 1.0f}, {1.0f, 0.4f, 0.1f}, 1.5f);
  body_mat->metallic = 0.6f;
  auto body = std::make_unique<vz::MeshInstance>("Body", vz::Mesh::capsule(0.5f, 3.0f), body_mat);
  // The capsule stands along local y; the quarter turn lays it along z, the flight axis.
  body->rotation.x = QUARTER_TURN;
  add_child(std::move(body));
  auto nose = std::make_unique<vz::MeshInstance>(
      "Nose", vz::Mesh::cylinder(0.0f, 0.5f, 1.0f),
      vz::Material::emissive({1.0f, 0.2f, 0.1f, 1.0f}, {1.0f, 0.3f, 0.1f}, 2.0f));
  nose->rotation.x = -QUARTER_TURN;  // apex forward, toward -z
  nose->position = {0.0f, 0.0f, -2.0f};
  add_child(std::move(nose));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = {1.0f, 0.5f, 0.2f};
  light->energy = 2.0f;
  light->range = 15.0f;
  light->position = {0.0f, 0.0f, 2.0f};
  add_child(std::move(light));
  auto exhaust = std::make_unique<vz::Particles3D>("Exhaust");
  exhaust->position = {0.0f, 0.0f, 2.0f};
  exhaust->amount = 40;
  exhaust->lifetime = 0.6;
  exhaust->direction = {0.0f, 0.0f, 1.0f};
  exhaust->spread = 20.0f;
  exhaust->initial_velocity_min = 30.0f;
  exhaust->initial_velocity_max = 60.0f;
  exhaust->scale_min = 0.3f;
  exhaust->scale_max = 1.0f;
  const glm::vec4 ec(1.0f, 0.5f, 0.2f, 1.0f);
  exhaust->color_ramp = {{0.0f, ec}, {1.0f, glm::vec4(1.0f, 0.5f, 0.2f, 0.0f)}};
  exhaust->mesh = vz::Mesh::sphere(0.4f);
  exhaust->material = vz::Material::emissive(ec, glm::vec3(ec), 2.0f);
  add_child(std::move(exhaust));
  auto shape = std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::capsule(0.8f, 4.0f));
  shape->rotation.x = QUARTER_TURN;
  add_child(std::move(shape));
}

void Rocket::acquire_target() {
  // The old lock is cleared first, so a search that finds nothing leaves no stale target.
  target.reset();
  has_lock = false;
  vz::SceneTree* tree = get_tree();
  if (!tree) return;
  const glm::vec3 here = get_global_position();
  // lock_angle is measured from the flight direction to the edge of the cone. At 45 degrees the
  // limit is about 0.707: a ship 30 degrees off (0.866) passes, one 60 degrees off (0.5) does not.
  const float cos_limit = std::cos(lock_angle * 3.14159265358979f / 180.0f);
  float best = lock_range;
  for (vz::Node* n : tree->get_nodes_in_group("ships")) {
    auto* ship = dynamic_cast<BaseShip*>(n);
    if (!ship || is_owner(*ship) || !ship->is_alive) continue;
    glm::vec3 to = ship->get_global_position() - here;
    float dist = glm::length(to);
    if (dist > lock_range) continue;
    // A ship at the rocket's own position has no direction to test, so it skips the cone check.
    if (dist > 1e-6f && glm::dot(direction, to / dist) < cos_limit) continue;
    if (dist < best) {
      best = dist;
      target = ship;
      has_lock = true;
    }
  }
}

void Rocket::_physics_process(double delta) {
  if (exploded_) return;
  BaseShip* t = target.get();
  if (t && t->is_alive) {
    // Each step covers a share of the remaining arc, not a fixed angle. With turn_rate 3 and a
    // delta of 1/60, t is 0.05, so a target 90 degrees off turns the rocket by 4.5 degrees, then
    // by less.
    glm::vec3 to = t->get_global_position() - get_global_position();
    if (glm::length(to) > 1e-6f)
      direction = slerp_dir(direction, glm::normalize(to), std::clamp(turn_rate * static_cast<float>(delta), 0.0f, 1.0f));
  } else {
    acquire_target();
  }
  const glm::vec3 step = direction * speed * static_cast<float>(delta);
  position += step;
  // This is path length, not distance from the launch point, so curves use up range too.
  distance_traveled += glm::length(step);
  if (glm::length(direction) > 0.01f) _face_direction();
  if (distance_traveled >= max_range) explode();
}

void Rocket::_face_direction() {
  // Yaw 0 looks along -z: (0, 0, -1) gives 0 and (1, 0, 0) gives a quarter turn to the negative
  // side.
  rotation.y = std::atan2(-direction.x, -direction.z);
  rotation.x = std::asin(std::clamp(direction.y, -1.0f, 1.0f));
  rotation.z = 0.0f;
}

void Rocket::_on_body_entered(vz::Node* body) {
  if (exploded_) return;
  if (auto* ship = dynamic_cast<BaseShip*>(body)) {
    // The owner is ignored for the first 50 units, so a launch from inside the ship does no harm;
    // after that the owner can be hit.
    if (is_owner(*ship) && distance_traveled < OWNER_SAFE_DISTANCE) return;
    ship->take_damage(damage, owner_id);
    explode();
    return;
  }
  if (is_obstacle(body)) explode();
}

void Rocket::repel(const glm::vec3& source, float /*force*/) {
  glm::vec3 away = get_global_position() - source;
  if (glm::length(away) < 1e-6f) return;
  // Adding two unit vectors gives the direction halfway between them: (0, 0, -1) pushed along (1,
  // 0, 0) becomes about (0.707, 0, -0.707). If they cancel out, the course stays. The target is
  // kept, so homing resumes on the next step.
  glm::vec3 blend = direction + glm::normalize(away);
  if (glm::length(blend) > 1e-6f) direction = glm::normalize(blend);
}

void Rocket::explode() {
  if (exploded_) return;
  // Set before the effects, so a contact and the range limit in the same step cannot explode
  // twice.
  exploded_ = true;
  _meet_nothing();
  Explosion::spawn(get_parent(), position, 1.2f);
  _play("rocket_explode");
  queue_free();
}

}  // namespace game
