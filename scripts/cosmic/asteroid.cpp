/*
 * Builds a tumbling rock on first entry to the tree, then waits for take_damage to wear its health
 * down. Each accepted hit flashes the shared material, and the hit that brings health to zero
 * leads to _destroy, which announces the position, throws debris and perhaps a prize into the
 * parent, and queues the rock for removal. The spawn functions set size and position before adding
 * the rock, because the mesh and collision sphere are built from size during that call.
 */
#include "scripts/cosmic/asteroid.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/particles3d.h"
#include "engine/render/mesh_instance.h"
#include "scripts/pickups/prize.h"
#include "scripts/projectiles/projectile.h"

namespace game {

// Without a tree there is no generator, so the low bound is returned.
float Asteroid::_rand(float lo, float hi) {
  return get_tree() ? static_cast<float>(get_tree()->random().randf_range(lo, hi)) : lo;
}

void Asteroid::_enter_tree() {
  // Entering a tree again must not refill the health or add a second mesh and collision sphere.
  if (entered_) return;
  entered_ = true;
  current_health = health;
  add_to_group("asteroids");
  _build();
  rotation_speed = {_rand(-0.15f, 0.15f), _rand(-0.15f, 0.15f), _rand(-0.15f, 0.15f)};
}

void Asteroid::_build() {
  const float g = _rand(0.25f, 0.45f);
  glm::vec3 albedo(g, 0.9f * g, 0.85f * g);
  // One draw splits the looks: below 0.2 a reddish rock, from 0.2 to 0.35 a bluish one, and
  // otherwise the grey chosen above.
  const float tint = _rand(0.0f, 1.0f);
  if (tint < 0.2f) albedo = {0.5f, 0.35f, 0.3f};
  else if (tint < 0.35f) albedo = {0.5f, 0.55f, 0.6f};
  material_ = vz::Material::make(glm::vec4(albedo, 1.0f));
  material_->roughness = 0.9f;
  material_->metallic = 0.1f;
  auto mesh = vz::Mesh::sphere(size);
  mesh->radial_segments = 8;
  mesh->rings = 4;
  add_child(std::make_unique<vz::MeshInstance>("Rock", mesh, material_));
  collision_layer = ASTEROID_LAYER;
  collision_mask = 0;
  add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(size)));
}

void Asteroid::_process(double delta) { rotation += rotation_speed * static_cast<float>(delta); }

void Asteroid::take_damage(float amount, int /*source_id*/) {
  // A NaN amount would turn the health into NaN, which never compares as <= 0, and the rock could
  // no longer be destroyed.
  if (destroyed_ || !std::isfinite(amount)) return;
  current_health -= amount;
  _flash();
  if (current_health <= 0.0f) _destroy();
}

void Asteroid::_flash() {
  if (!material_ || !is_inside_tree()) return;
  // The resting look is saved only when no flash is showing. A second hit within 0.05 s would
  // otherwise save the white glow as the look to return to.
  if (!material_->emission_enabled || material_->emission != glm::vec3(1.0f)) {
    rest_emission_ = material_->emission_energy;
    rest_emission_enabled_ = material_->emission_enabled;
  }
  material_->emission_enabled = true;
  material_->emission = glm::vec3(1.0f);
  material_->emission_energy = 2.0f;
  // The tween is the asteroid's own: it ends with it.
  auto tw = create_tween();
  tw->tween_interval(0.05);
  tw->tween_callback([this] {
    material_->emission_energy = rest_emission_;
    material_->emission_enabled = rest_emission_enabled_;
    // Clearing the white also lets the next flash save the resting look again.
    material_->emission = glm::vec3(0.0f);
  });
}

void Asteroid::_destroy() {
  // Set before the signal, so damage dealt by a listener is refused instead of destroying the rock
  // twice.
  destroyed_ = true;
  const glm::vec3 at = get_global_position();
  destroyed.emit(at);
  vz::Node* parent = get_parent();
  // Debris and prize become children of the parent so they can outlast the rock, hence the
  // position in the parent's space.
  const glm::vec3 local = parent ? to_local(parent, at) : at;
  if (parent && get_tree()) {
    vz::Random& random = get_tree()->random();
    const int pieces = static_cast<int>(random.randi_range(3, 6));
    for (int i = 0; i < pieces; ++i) {
      BurstLook look;
      // One particle per burst lets each piece fly in its own direction.
      look.amount = 1;
      look.lifetime = 2.0;
      look.sphere_radius = 0.0f;
      look.spread = 30.0f;
      look.speed_min = 10.0f;
      look.speed_max = 30.0f;
      look.scale_min = 0.3f;
      look.scale_max = 0.6f;
      look.color = glm::vec3(material_ ? glm::vec3(material_->albedo_color) : glm::vec3(0.4f));
      look.quad_size = 0.3f * size;
      look.remove_after = 2.5;
      glm::vec3 dir(static_cast<float>(random.randf_range(-0.5, 0.5)), static_cast<float>(random.randf_range(-0.5, 0.5)),
                    static_cast<float>(random.randf_range(-0.5, 0.5)));
      // A vector this close to zero cannot be normalised reliably, so the piece goes straight up.
      if (glm::length(dir) < 1e-4f) dir = {0.0f, 1.0f, 0.0f};
      if (auto* p = dynamic_cast<vz::Particles3D*>(spawn_particle_burst(parent, local, look, "Debris"))) {
        p->direction = glm::normalize(dir);
        p->mesh = vz::Mesh::box({0.3f * size, 0.2f * size, 0.25f * size});
      }
    }
    if (drops_prizes && random.randf() < PRIZE_CHANCE) Prize::spawn_prize(parent, local);
  }
  play_sfx_at(this, "asteroid_hit", at);
  // Takes the rock off its collision layer at once, without relying on when the queued removal
  // happens.
  collision_layer = 0;
  queue_free();
}

// The parent owns the rock; the returned pointer is only for access.
Asteroid* Asteroid::spawn_asteroid(vz::Node* parent, const glm::vec3& position, float asteroid_size) {
  if (!parent) return nullptr;
  auto a = std::make_unique<Asteroid>();
  a->size = asteroid_size;
  a->position = position;
  return parent->add_child(std::move(a));
}

// Needs a parent inside a tree for its random draws, and returns an empty list otherwise. The
// field is a flat box, not a ball: a radius of 500 spreads rocks 500 each way in x and z but only
// 100 in y.
std::vector<Asteroid*> Asteroid::spawn_asteroid_field(vz::Node* parent, const glm::vec3& centre, float radius,
                                                      int count) {
  std::vector<Asteroid*> out;
  if (!parent || count <= 0 || !parent->get_tree()) return out;
  vz::Random& random = parent->get_tree()->random();
  auto r = [&random](float lo, float hi) { return static_cast<float>(random.randf_range(lo, hi)); };
  for (int i = 0; i < count; ++i) {
    const glm::vec3 at = centre + glm::vec3(r(-radius, radius), r(-0.2f * radius, 0.2f * radius), r(-radius, radius));
    if (Asteroid* a = spawn_asteroid(parent, at, r(5.0f, 25.0f))) out.push_back(a);
  }
  return out;
}

}  // namespace game
