#include "scripts/projectiles/projectile_scenes.h"

#include "engine/core/scene_registry.h"
#include "engine/core/timer.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/burst.h"
#include "scripts/projectiles/mine.h"
#include "scripts/projectiles/repel.h"
#include "scripts/projectiles/rocket.h"
#include "scripts/projectiles/thor.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

std::unique_ptr<vz::OmniLight> light(float energy, float range) {
  auto l = std::make_unique<vz::OmniLight>("Light");
  l->energy = energy;
  l->range = range;
  return l;
}

// A sub-area that watches ships and is seen by nothing.
std::unique_ptr<vz::Area> ship_sensor(const char* name, float radius, bool tracking) {
  auto a = std::make_unique<vz::Area>(name);
  a->collision_layer = 0;
  a->collision_mask = BaseShip::SHIP_LAYER;
  a->monitorable = false;
  a->monitoring = tracking;
  a->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(radius)));
  return a;
}

// Sizes are for the top-down view, where a ship spans tens of units and a
// unit is a few pixels: anything smaller than a ship's lamp is lost.
std::unique_ptr<vz::Node> build_bullet() {
  auto b = std::make_unique<Bullet>();
  // A bolt about a fifth of a ship long: a shot crosses the view in a few
  // tenths of a second, and a shorter one is gone before it is seen.
  auto mesh =
      std::make_unique<vz::MeshInstance>("Mesh", vz::Mesh::capsule(1.0f, 12.0f), vz::Material::make({1, 1, 1, 1}));
  mesh->rotation.x = 1.5707963f;
  mesh->cast_shadow = false;
  b->add_child(std::move(mesh));
  auto trail = std::make_unique<vz::Particles3D>("Trail");
  trail->amount = 12;
  trail->lifetime = 0.08;
  trail->direction = {0.0f, 0.0f, 1.0f};
  trail->spread = 5.0f;
  trail->initial_velocity_min = 5.0f;
  trail->initial_velocity_max = 10.0f;
  trail->scale_min = 1.0f;
  trail->scale_max = 1.5f;
  trail->mesh = vz::Mesh::sphere(0.45f);
  // Added light that fades along the colour ramp: a streak behind the bolt.
  trail->material = vz::Material::emissive({1, 1, 1, 1}, {1, 1, 1}, 2.0f);
  trail->material->unshaded = true;
  trail->material->additive = true;
  b->add_child(std::move(trail));
  b->add_child(light(1.5f, 30.0f));
  b->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(1.0f)));
  return b;
}

std::unique_ptr<vz::Node> build_bomb() {
  auto b = std::make_unique<Bomb>();
  b->add_child(std::make_unique<vz::MeshInstance>("Mesh", vz::Mesh::sphere(3.5f), vz::Material::make({1, 1, 1, 1})));
  b->add_child(light(2.0f, 60.0f));
  b->add_child(ship_sensor("BlastArea", b->blast_radius, false));
  b->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(1.5f)));
  return b;
}

std::unique_ptr<vz::Node> build_mine() {
  auto m = std::make_unique<Mine>();
  // Reachable by repel fields on the projectile layer; it looks for nothing itself.
  m->collision_layer = Projectile::PROJECTILE_LAYER;
  m->collision_mask = 0;
  m->add_child(
      std::make_unique<vz::MeshInstance>("Mesh", vz::Mesh::sphere(3.5f), vz::Material::make({0.3f, 0.3f, 0.35f, 1})));
  auto l = light(1.0f, 40.0f);
  l->color = {1.0f, 0.6f, 0.2f};
  m->add_child(std::move(l));
  m->add_child(ship_sensor("TriggerArea", m->trigger_radius, true));
  m->add_child(ship_sensor("BlastArea", m->blast_radius, false));
  auto pulse = std::make_unique<vz::Timer>("PulseTimer");
  pulse->wait_time = 1.0;
  m->add_child(std::move(pulse));
  m->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(2.0f)));
  return m;
}

}  // namespace

void register_projectile_scenes(vz::SceneRegistry& registry) {
  registry.add(Bullet::SCENE, build_bullet);
  registry.add(Bomb::SCENE, build_bomb);
  registry.add(Mine::SCENE, build_mine);
  registry.add(Burst::SCENE, [] { return std::make_unique<Burst>(); });
  registry.add(Thor::SCENE, [] { return std::make_unique<Thor>(); });
  registry.add(Rocket::SCENE, [] { return std::make_unique<Rocket>(); });
  registry.add(Repel::SCENE, [] { return std::make_unique<Repel>(); });
}

}  // namespace game
