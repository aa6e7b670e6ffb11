/*
 * Flies a long bolt in a straight line that goes through ships instead of stopping: each one
 * except the owner's is damaged once and remembered in hit_ships. The children are built in
 * _ready, then moved along and made to flicker by each physics step, which finds them by name. At
 * max_range the bolt and light fade and the node is freed. The rotation is set once from
 * direction, so direction must be in place before _ready.
 */
#include "scripts/projectiles/thor.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
constexpr float QUARTER_TURN = 1.5707963267948966f;
}

bool Thor::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "speed") return read_float(value, speed);
  if (name == "damage") return read_float(value, damage);
  // The base does not know this name, so without this line the placer's write would be refused.
  if (name == "owner_team") return read_int(value, owner_team);
  // Mesh and collision sizes are computed from width in _build, so a later change has no visible
  // effect.
  if (name == "width") return read_float(value, width);
  return Projectile::_set_field(name, value);
}

void Thor::_ready() {
  collision_layer = PROJECTILE_LAYER;
  // Replaces the wider projectile mask, so only things on the ship layer are reported.
  collision_mask = BaseShip::SHIP_LAYER;
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  // Forward (local -z) along the flight direction.
  rotation.y = std::atan2(-direction.x, -direction.z);
  // The y of a unit vector is the sine of its pitch; the clamp keeps rounding from giving asin a
  // value beyond 1.
  rotation.x = std::asin(std::clamp(direction.y, -1.0f, 1.0f));
  rotation.z = 0.0f;
  _build();
  _play("thor_fire");
}

void Thor::_build() {
  if (built_) return;
  built_ = true;
  // Cylinders and capsules stand along local y: a quarter turn lays them along z.
  auto bolt_mat = vz::Material::emissive({0.5f, 0.5f, 1.0f, 0.8f}, {0.6f, 0.6f, 1.0f}, 5.0f);
  bolt_mat->transparent = true;
  auto bolt = std::make_unique<vz::MeshInstance>("Bolt", vz::Mesh::cylinder(width / 2, width / 2, 60.0f), bolt_mat);
  bolt->rotation.x = QUARTER_TURN;
  add_child(std::move(bolt));
  // Half as thick as the bolt but 5 units longer, so the core shows 2.5 units at each end.
  auto core =
      std::make_unique<vz::MeshInstance>("Core", vz::Mesh::cylinder(width / 4, width / 4, 65.0f),
                                         vz::Material::emissive(glm::vec4(1.0f), glm::vec3(1.0f), 8.0f));
  core->rotation.x = QUARTER_TURN;
  add_child(std::move(core));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = {0.7f, 0.7f, 1.0f};
  light->energy = 4.0f;
  light->range = 80.0f;
  add_child(std::move(light));
  auto trail = std::make_unique<vz::Particles3D>("Trail");
  // Half the bolt's length of 60, which puts the trail at its rear end.
  trail->position = {0.0f, 0.0f, 30.0f};
  trail->amount = 50;
  trail->lifetime = 0.3;
  trail->direction = {0.0f, 0.0f, 1.0f};
  trail->spread = 30.0f;
  trail->initial_velocity_min = 20.0f;
  trail->initial_velocity_max = 50.0f;
  trail->scale_min = 0.3f;
  trail->scale_max = 0.8f;
  const glm::vec4 tc(0.6f, 0.6f, 1.0f, 1.0f);
  trail->color_ramp = {{0.0f, tc}, {1.0f, glm::vec4(0.6f, 0.6f, 1.0f, 0.0f)}};
  trail->mesh = vz::Mesh::sphere(0.5f);
  trail->material = vz::Material::emissive(tc, glm::vec3(tc), 2.0f);
  add_child(std::move(trail));
  auto shape = std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::capsule(width / 2, 60.0f));
  shape->rotation.x = QUARTER_TURN;
  add_child(std::move(shape));
}

void Thor::_physics_process(double delta) {
  const glm::vec3 step = direction * speed * static_cast<float>(delta);
  // Movement goes on during the fade, and so do hits.
  position += step;
  distance_traveled += glm::length(step);
  vz::Random& rng = get_tree()->random();
  // Once the fade starts, the tween owns the light's energy and a flicker here would overwrite it.
  // Until then the value stays between 2.8 and 4.
  if (!fading_)
    if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false)))
      light->energy = 4.0f * static_cast<float>(rng.randf_range(0.7, 1.0));
  // The angle is replaced each step, not added to, so the wobble stays within 0.1 radians.
  if (auto* bolt = dynamic_cast<vz::Node3D*>(find_child("Bolt", false)))
    bolt->rotation.y = static_cast<float>(rng.randf_range(-0.1, 0.1));
  if (auto* core = dynamic_cast<vz::Node3D*>(find_child("Core", false)))
    core->rotation.y = static_cast<float>(rng.randf_range(-0.05, 0.05));
  if (!fading_ && distance_traveled >= max_range) _fade_out();
}

void Thor::_fade_out() {
  fading_ = true;
  auto tw = create_tween();
  // The fades and the interval run side by side, and chain() makes the callback wait for them. The
  // interval keeps the 0.1 second delay even when bolt and light are absent.
  tw->set_parallel(true);
  if (auto* bolt = dynamic_cast<vz::MeshInstance*>(find_child("Bolt", false)); bolt && bolt->material) {
    auto mat = bolt->material;
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, 0.1);
  }
  // The tween writes through a pointer into the light, so the light must stay alive until the fade
  // ends.
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false)))
    tw->tween_field(&light->energy, 0.0f, 0.1);
  tw->tween_interval(0.1);
  tw->chain().tween_callback([this] { queue_free(); });
}

void Thor::_on_body_entered(vz::Node* body) {
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || is_owner(*ship)) return;
  for (auto& h : hit_ships)
    if (h.get() == ship) return;
  hit_ships.emplace_back(ship);
  // Read before the damage is dealt, so sparks and sound mark the point of the hit even if the
  // ship is moved by it.
  const glm::vec3 at = ship->get_global_position();
  ship->take_damage(damage, owner_id);
  BurstLook sparks;
  sparks.amount = 30;
  sparks.lifetime = 0.4;
  sparks.sphere_radius = 5.0f;
  sparks.speed_min = 20.0f;
  sparks.speed_max = 40.0f;
  sparks.scale_min = 0.3f;
  sparks.scale_max = 0.8f;
  sparks.color = {0.7f, 0.7f, 1.0f};
  sparks.particle_radius = 0.4f;
  // Added beside the bolt, not under it, so the sparks stay at the hit while the bolt flies on.
  spawn_particle_burst(get_parent(), to_local(get_parent(), at), sparks, "ThorSparks");
  play_sfx_at(this, "thor_hit", at);
}

}  // namespace game
