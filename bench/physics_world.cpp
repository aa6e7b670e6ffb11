// Cost of the physics step and of queries with 500 moving ships-sized bodies
// spread over the arena, each sliding once per tick; and of the step with 256
// ships crowded around four spawn points, where the grid cannot help; and of
// the step with 256 ships launched from the same point of two docks, as
// pilots leaving a station are, every ship inside its neighbours; and of a
// fight of 256 ships with a thousand shots in flight.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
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
  for (auto _ : state) benchmark::DoNotOptimize(world.intersect_sphere(f.bodies[i++ % 500]->position, 150));
}
BENCHMARK(BM_BlastQuery);

// Ships at their team stations: full-size ship boxes packed within a cell or
// two of each of four points, with shot areas among them.
struct Crowd {
  vz::SceneTree tree;
  std::vector<vz::KinematicBody*> bodies;
  std::vector<glm::vec3> homes;
  explicit Crowd(int count, float spread = 60.0f, int docks = 4) {
    vz::Random& rng = tree.random();
    const glm::vec3 points[] = {{-2000, 0, -2000}, {2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}};
    auto* ships = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Ships"));
    for (int i = 0; i < count; ++i) {
      auto b = std::make_unique<vz::KinematicBody>("Ship");
      glm::vec3 home = points[i % docks];
      b->position =
          home + glm::vec3(float(rng.randf_range(-spread, spread)), 0, float(rng.randf_range(-spread, spread)));
      b->rotation.y = float(rng.randf_range(-3.14, 3.14));
      b->collision_layer = 1;
      b->collision_mask = 7;
      b->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box({20, 10, 35})));
      homes.push_back(home);
      bodies.push_back(ships->add_child(std::move(b)));
    }
    for (int i = 0; i < 64; ++i) {
      auto a = std::make_unique<vz::Area>("Shot");
      a->position = points[i % 4] + glm::vec3(float(rng.randf_range(-80, 80)), 0, float(rng.randf_range(-80, 80)));
      a->collision_layer = 0;
      a->collision_mask = 1;
      a->add_child(std::make_unique<vz::CollisionShape>("S", vz::Shape::sphere(1)));
      tree.get_root()->add_child(std::move(a));
    }
    for (const glm::vec3& p : points) {
      auto station = std::make_unique<vz::StaticBody>("Station");
      station->position = p + glm::vec3(0, 0, -150);
      station->collision_layer = 32;
      station->collision_mask = 0;
      station->add_child(std::make_unique<vz::CollisionShape>("Hull", vz::Shape::box({80, 40, 80})));
      tree.get_root()->add_child(std::move(station));
    }
  }
  // Random flight that keeps each ship near its spawn point.
  void steer() {
    vz::Random& rng = tree.random();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      vz::KinematicBody* b = bodies[i];
      glm::vec3 to_home = homes[i] - b->position;
      if (glm::length(to_home) > 120.0f)
        b->velocity = glm::normalize(to_home) * 150.0f;
      else if (rng.randf() < 0.1)
        b->velocity = {float(rng.randf_range(-150, 150)), 0, float(rng.randf_range(-150, 150))};
      b->rotation.y += 0.02f;
    }
  }
};

void BM_StepWith256CrowdedShips(benchmark::State& state) {
  Crowd c(256);
  for (auto _ : state) {
    c.steer();
    for (auto* b : c.bodies) b->move_and_slide(1.0 / 60.0);
    c.tree.step(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_StepWith256CrowdedShips)->Unit(benchmark::kMillisecond);

void BM_StepWith256ShipsPiledAtDocks(benchmark::State& state) {
  Crowd c(256, 0.0f, 2);
  for (auto _ : state) {
    c.steer();
    for (auto* b : c.bodies) b->move_and_slide(1.0 / 60.0);
    c.tree.step(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_StepWith256ShipsPiledAtDocks)->Unit(benchmark::kMillisecond);

// A server's fight: 256 ships around their stations and about a thousand
// bullets, each an area crossing 13 units a tick and checking ships and
// other shots, replaced by a new one from a ship when it runs out of range.
void BM_StepWith256ShipsAnd1000Shots(benchmark::State& state) {
  Crowd c(256);
  vz::Random& rng = c.tree.random();
  auto* arena = c.tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
  struct Shot {
    vz::Area* area;
    glm::vec3 step;
    int ticks_left;
  };
  std::vector<Shot> shots;
  auto aim = [&](Shot& s) {
    const vz::KinematicBody* from = c.bodies[rng.randi() % c.bodies.size()];
    const float a = float(rng.randf_range(-3.14, 3.14));
    s.area->position = from->position;
    s.step = glm::vec3(std::sin(a), 0, std::cos(a)) * (800.0f / 60.0f);
    s.ticks_left = 75;  // 1000 units
  };
  for (int i = 0; i < 1000; ++i) {
    auto a = std::make_unique<vz::Area>("Bullet");
    a->collision_layer = 2;
    a->collision_mask = 7;
    a->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(1)));
    Shot s{arena->add_child(std::move(a)), {}, 0};
    aim(s);
    s.ticks_left = 1 + i % 75;  // ages spread, as in a running fight
    shots.push_back(s);
  }
  for (auto _ : state) {
    c.steer();
    for (Shot& s : shots) {
      if (--s.ticks_left <= 0)
        aim(s);
      else
        s.area->position += s.step;
    }
    for (auto* b : c.bodies) b->move_and_slide(1.0 / 60.0);
    c.tree.step(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_StepWith256ShipsAnd1000Shots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
