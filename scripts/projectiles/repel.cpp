/*
 * Grows a spherical trigger and reacts once to each node that enters it: a ship is pushed through
 * its physics, and another owner's repellable projectile gets its repel call. The signals and
 * children are set up in _ready, each physics step enlarges ring and collision shape together, and
 * at max_radius the ring fades and the node is freed. Both enter handlers share affected_objects.
 */
#include "scripts/projectiles/repel.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/tween.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/core/combat/repellable.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace game {

Repel::Repel() : Projectile("Repel") {
  collision_layer = REPEL_LAYER;
  collision_mask = REPEL_MASK;
}

bool Repel::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "force") return read_float(value, force);
  if (name == "max_radius") return read_float(value, max_radius);
  return Projectile::_set_field(name, value);
}

void Repel::_ready() {
  add_to_group("repel");
  // The metadata is a copy taken here, so later changes to the fields do not reach it.
  set_meta("owner_id", owner_id);
  set_meta("force", force);
  collision_layer = REPEL_LAYER;
  collision_mask = REPEL_MASK;
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  area_entered.connect(this, [this](vz::Node* a) { _on_area_entered(a); });
  _build();
  _play("repel_fire");
}

void Repel::_build() {
  if (built_) return;
  built_ = true;
  auto mat = vz::Material::emissive({0.0f, 0.8f, 1.0f, 0.8f}, {0.0f, 0.9f, 1.0f}, 3.0f);
  mat->transparent = true;
  auto ring = std::make_unique<vz::MeshInstance>("Ring", vz::Mesh::torus(0.8f, 1.0f), mat);
  ring->rotation.x = 1.5707963267948966f;
  add_child(std::move(ring));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = {0.0f, 0.8f, 1.0f};
  light->energy = 2.0f;
  light->range = 50.0f;
  add_child(std::move(light));
  add_child(std::make_unique<vz::CollisionShape>("RepelCollision", vz::Shape::sphere(current_radius)));
}

void Repel::_physics_process(double delta) {
  if (finishing_) return;
  current_radius += expand_speed * static_cast<float>(delta);
  // Tested before the radius is used, so the fade below divides by a larger number. With the
  // defaults, growing from 10 to 150 at 400 per second takes 0.35 seconds.
  if (current_radius >= max_radius) {
    _finish();
    return;
  }
  auto* ring = dynamic_cast<vz::MeshInstance*>(find_child("Ring", false));
  if (ring) ring->scale = glm::vec3(current_radius / 10.0f);
  if (auto* shape = dynamic_cast<vz::CollisionShape*>(find_child("RepelCollision", false)))
    shape->shape = vz::Shape::sphere(current_radius);
  // Alpha falls as the ring grows: at radius 75 of 150 it is 0.4.
  if (ring && ring->material) ring->material->albedo_color.a = (1.0f - current_radius / max_radius) * 0.8f;
}

void Repel::_finish() {
  // Set first, so that later physics steps neither grow the field nor start a second tween.
  finishing_ = true;
  auto tw = create_tween();
  if (auto* ring = dynamic_cast<vz::MeshInstance*>(find_child("Ring", false)); ring && ring->material) {
    auto mat = ring->material;
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, 0.2);
  } else {
    // Without a ring, the wait keeps the same delay before the node is freed.
    tw->tween_interval(0.2);
  }
  tw->tween_callback([this] { queue_free(); });
}

bool Repel::_first_time(vz::Node* n) {
  for (auto& r : affected_objects)
    if (r.get() == n) return false;
  // Recorded before the callers check kind or owner, so ignored nodes are listed too, and leaving
  // and coming back gives no second push.
  affected_objects.emplace_back(n);
  return true;
}

void Repel::_on_body_entered(vz::Node* body) {
  if (!_first_time(body)) return;
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || is_owner(*ship) || !ship->physics) return;
  glm::vec3 away = ship->get_global_position() - get_global_position();
  if (glm::length(away) < 1e-6f) return;  // at the centre: no way is away
  // The push has the same strength at any distance; force is used only for projectiles.
  ship->physics->apply_external_force(glm::normalize(away) * ship_push_force);
}

void Repel::_on_area_entered(vz::Node* area) {
  if (!_first_time(area)) return;
  auto* target = dynamic_cast<Repellable*>(area);
  auto* p = dynamic_cast<Projectile*>(area);
  // Ids are compared directly, so two unowned projectiles, both with id 0, count as having the
  // same owner.
  if (!target || !p || p->owner_id == owner_id) return;
  target->repel(get_global_position(), force);
}

}  // namespace game
