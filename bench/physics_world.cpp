// Cost of the physics step and of queries with 500 moving ships-sized bodies
// spread over the arena, each sliding once per tick.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/kinematic_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"

namespace {

struct Field {
  vz::SceneTree tree;
  std::vector<vz::KinematicBody*> bodies;
  explicit Field(int count) {
    vz::Random& rng = tree.random();
    for (int i = 0; i < count; ++i) {
      auto b = std::make_unique<vz::KinematicBody>(fmt::format("Body{}", i));
      b->position = {float(rng.randf_range(-4000, 4000)), 0, float(rng.randf_range(-4000, 4000))};
      b->velocity = {float(rng.randf_range(-300, 300)), 0, float(rng.randf_range(-300, 300))};
      b->collision_mask = 7;
      b->add_child(std::make_unique<vz::CollisionShape>("Box", vz::Shape::box({4, 2, 7})));
      bodies.push_back(tree.get_root()->add_child(std::move(b)));
    }
    for (int i = 0; i < 100; ++i) {  // prizes and projectiles
      auto a = std::make_unique<vz::Area>(fmt::format("Area{}", i));
      a->position = {float(rng.randf_range(-4000, 4000)), 0, float(rng.randf_range(-4000, 4000))};
      a->collision_layer = 8;
      a->add_child(std::make_unique<vz::CollisionShape>("S", vz::Shape::sphere(2)));
      tree.get_root()->add_child(std::move(a));
    }
    auto walls = std::make_unique<vz::StaticBody>("Walls");
    walls->collision_layer = 32;
    for (int i = 0; i < 4; ++i) {
      auto s = std::make_unique<vz::CollisionShape>(fmt::format("W{}", i), vz::Shape::box({8000, 200, 10}));
      s->position = i < 2 ? glm::vec3(0, 0, i ? 4000 : -4000) : glm::vec3(i == 2 ? 4000 : -4000, 0, 0);
      if (i >= 2) s->rotation.y = 1.5707963f;
      walls->add_child(std::move(s));
    }
    tree.get_root()->add_child(std::move(walls));
  }
};

void BM_StepWith500MovingBodies(benchmark::State& state) {
  Field f(500);
  for (auto _ : state) {
    for (auto* b : f.bodies) b->move_and_slide(1.0 / 60.0);
    f.tree.step(1.0 / 60.0);  // grid refresh and area update
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_StepWith500MovingBodies)->Unit(benchmark::kMillisecond);

void BM_RayQuery(benchmark::State& state) {
  Field f(500);
  f.tree.step(1.0 / 60.0);
  auto& world = f.tree.extension<vz::PhysicsWorld>();
  int i = 0;
  for (auto _ : state) {
    glm::vec3 from = f.bodies[i++ % 500]->position;
    benchmark::DoNotOptimize(world.intersect_ray(from, from + glm::vec3(0, 0, -500)));
  }
}
BENCHMARK(BM_RayQuery);

void BM_SweptSphere(benchmark::State& state) {
  Field f(500);
  f.tree.step(1.0 / 60.0);
  auto& world = f.tree.extension<vz::PhysicsWorld>();
  int i = 0;
  for (auto _ : state) {
    glm::mat4 at(1.0f);
    at[3] = glm::vec4(f.bodies[i++ % 500]->position + glm::vec3(0, 0, -5), 1);
    benchmark::DoNotOptimize(world.cast_motion(vz::Shape::sphere(0.5f), at, {0, 0, -13.4f}));
  }
}
BENCHMARK(BM_SweptSphere);

void BM_BlastQuery(benchmark::State& state) {
  Field f(500);
  f.tree.step(1.0 / 60.0);
  auto& world = f.tree.extension<vz::PhysicsWorld>();
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(world.intersect_sphere(f.bodies[i++ % 500]->position, 150));
}
BENCHMARK(BM_BlastQuery);

}  // namespace

BENCHMARK_MAIN();
