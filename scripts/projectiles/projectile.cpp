/*
 * Gives trigger-area projectiles their shared behaviour, along with free helpers for reading
 * values, playing sounds and making effects. A property write enters through set_property and goes
 * to the virtual _set_field, where a kind tries its own names before handing the rest to the base.
 * The read helpers write their output only on success. Sounds and bursts are optional extras: with
 * no tree, sound player or parent to use, they quietly do nothing.
 */
#include "scripts/projectiles/projectile.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/particles3d.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"

namespace game {

Projectile::Projectile(std::string name) : vz::Area(std::move(name)) {
  collision_layer = PROJECTILE_LAYER;
  collision_mask = PROJECTILE_MASK;
}

void Projectile::_enter_tree() { add_to_group("projectiles"); }

// Id 0 means nobody, so a ship whose player_id is also 0 is not taken for the owner of an unowned
// shot.
bool Projectile::is_owner(const BaseShip& ship) const { return owner_id != 0 && ship.player_id == owner_id; }

bool Projectile::set_property(const std::string& name, const vz::Variant& value) { return _set_field(name, value); }

bool Projectile::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "direction") {
    glm::vec3 d;
    // The length test keeps normalize from dividing by zero. A direction of (0, 0, -5) is stored
    // as (0, 0, -1), and a refused one leaves the old value in place.
    if (!_uses_direction() || !read_vec3(value, d) || glm::length(d) < 1e-6f) return false;
    direction = glm::normalize(d);
    return true;
  }
  if (name == "owner_id") return read_int(value, owner_id);
  if (name == "position") {
    glm::vec3 p;
    if (!read_vec3(value, p)) return false;
    position = p;
    return true;
  }
  return false;
}

void Projectile::_play(const std::string& sfx) const { play_sfx_at(this, sfx, get_global_position()); }

// --- helpers ----------------------------------------------------------------------

bool read_vec3(const vz::Variant& v, glm::vec3& out) {
  glm::vec3 r(0.0f);
  if (v.is_object()) {
    const char* keys[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      auto it = v.find(keys[i]);
      // A missing key keeps its 0, so {"x": 3} reads as (3, 0, 0) and an empty object as the zero
      // vector. A key that is present but not a number fails the whole read.
      if (it == v.end()) continue;
      if (!it->is_number()) return false;
      r[i] = it->get<float>();
    }
  } else if (v.is_array() && v.size() == 3) {
    for (int i = 0; i < 3; ++i) {
      if (!v[i].is_number()) return false;
      r[i] = v[i].get<float>();
    }
  } else {
    return false;
  }
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  out = r;
  return true;
}

bool read_float(const vz::Variant& v, float& out) {
  if (!v.is_number()) return false;
  float f = v.get<float>();
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

bool read_int(const vz::Variant& v, int& out) {
  if (v.is_number_integer()) {
    out = v.get<int>();
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The bound keeps the cast inside the range of a 32-bit int. The cast drops the fraction
    // toward zero, so -2.7 becomes -2.
    if (!std::isfinite(d) || std::abs(d) > 2e9) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}

void play_sfx_at(const vz::Node* in_tree, const std::string& name, const glm::vec3& global_position) {
  vz::SceneTree* tree = in_tree ? in_tree->get_tree() : nullptr;
  if (!tree) return;
  if (auto* sp = dynamic_cast<SoundPlayer*>(tree->get_root()->find_child(SoundPlayer::NODE_NAME, false)))
    sp->play_sfx(name, global_position);
}

bool is_obstacle(const vz::Node* body) {
  return body && (body->is_in_group("asteroids") || body->is_in_group("environment"));
}

glm::vec3 to_local(const vz::Node* parent, const glm::vec3& global_position) {
  auto* p3 = dynamic_cast<const vz::Node3D*>(parent);
  if (!p3) return global_position;
  // The w of 1 makes the inverse undo the parent's translation as well as its rotation and scale.
  return glm::vec3(glm::inverse(p3->get_global_transform()) * glm::vec4(global_position, 1.0f));
}

vz::Node* spawn_particle_burst(vz::Node* parent, const glm::vec3& local_position, const BurstLook& look,
                               const std::string& name) {
  if (!parent) return nullptr;
  auto p = std::make_unique<vz::Particles3D>(name);
  p->position = local_position;
  p->amount = look.amount;
  p->lifetime = look.lifetime;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->emission_sphere_radius = look.sphere_radius;
  p->direction = {0.0f, 1.0f, 0.0f};
  p->spread = look.spread;
  p->initial_velocity_min = look.speed_min;
  p->initial_velocity_max = look.speed_max;
  p->gravity = look.gravity;
  p->scale_min = look.scale_min;
  p->scale_max = look.scale_max;
  glm::vec4 c(look.color, 1.0f);
  p->color_ramp = {{0.0f, c}, {1.0f, c}};
  p->mesh = look.particle_radius > 0.0f ? vz::Mesh::sphere(look.particle_radius)
                                        : vz::Mesh::quad({look.quad_size, look.quad_size});
  auto mat = vz::Material::emissive(c, look.color, 1.0f);
  mat->unshaded = true;
  p->material = mat;
  vz::Particles3D* raw = parent->add_child(std::move(p));
  // Removal is timed only when the burst is in the tree; under a detached parent it stays until
  // that parent lets it go. Keep remove_after at least as long as lifetime, or particles vanish
  // early.
  if (raw->is_inside_tree()) {
    auto tw = raw->create_tween();
    tw->tween_interval(look.remove_after);
    tw->tween_callback([raw] { raw->queue_free(); });
  }
  return raw;
}

}  // namespace game
