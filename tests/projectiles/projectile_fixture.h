/*
 * Gives the projectile tests a small world and the helpers to fill, step and inspect it. The tree
 * owns the nodes, and the helpers hand out raw pointers that hold only until the node is freed.
 * Projectiles enter either by place, through the game's placer, or by make, which skips the placer
 * and lets the test set fields first. Time moves only when ticks or seconds is called.
 */
#pragma once
// A stepped tree with an arena node, the projectile and effect scenes, a
// recording sound service and ships that neither recharge nor steer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/effects/bullet_hit.h"
#include "scripts/effects/effect_scenes.h"
#include "scripts/effects/explosion.h"
#include "scripts/projectiles/player_lookup.h"
#include "scripts/projectiles/projectile_placer.h"
#include "scripts/projectiles/projectile_scenes.h"
#include "scripts/ships/base_ship.h"
#include "tests/support/fake_audio.h"

namespace projtest {

constexpr double TICK = 1.0 / 60.0;

using testing_support::FakeAudio;

// Stands in for the game's player lookup under the node name GameManager. The ships are borrowed,
// and an unknown id gives null; a test without this node gets shots of team 0.
class FakePlayers : public vz::Node, public game::PlayerLookup {
 public:
  FakePlayers() : vz::Node("GameManager") {}
  std::vector<game::BaseShip*> ships;
  game::BaseShip* get_player(int id) const override {
    for (auto* s : ships)
      if (s->player_id == id) return s;
    return nullptr;
  }
};

class ProjectileTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  FakeAudio* audio = nullptr;
  vz::Node3D* arena = nullptr;

  void SetUp() override {
    game::register_projectile_scenes(tree.scenes());
    game::register_effect_scenes(tree.scenes());
    // A fixed seed makes random draws from the tree repeat from run to run.
    tree.random().seed(1234);
    audio = tree.get_root()->add_child(std::make_unique<FakeAudio>());
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
  }

  // A flying ship that keeps its energy: no recharge, no steering.
  game::BaseShip* ship(int player_id, int team, glm::vec3 pos) {
    auto s = std::make_unique<game::BaseShip>("Ship" + std::to_string(player_id));
    s->player_id = player_id;
    s->team = team;
    s->position = pos;
    s->is_docked = false;
    s->is_initialized = true;
    game::BaseShip* raw = arena->add_child(std::move(s));
    // Without recharge a loss stays readable after many ticks.
    raw->energy->recharge_rate = 0.0f;
    return raw;
  }
  float lost(const game::BaseShip* s) const { return s->energy->get_effective_max() - s->energy->current_energy; }

  vz::StaticBody* asteroid(glm::vec3 pos, float radius, const char* group = "asteroids") {
    auto b = std::make_unique<vz::StaticBody>("Asteroid");
    // Layer 4 is within a bullet's mask of 7 but outside a thor's mask of 1. The body looks for
    // nothing itself.
    b->collision_layer = 4;
    b->collision_mask = 0;
    b->position = pos;
    b->add_to_group(group);
    b->add_child(std::make_unique<vz::CollisionShape>("Shape", vz::Shape::sphere(radius)));
    return arena->add_child(std::move(b));
  }

  template <class T>
  T* place(const std::string& type, glm::vec3 pos, glm::vec3 dir, int owner) {
    // Null if the placer refuses the shot or if the node is not a T.
    return dynamic_cast<T*>(game::place_projectile(arena, type, pos, dir, owner));
  }
  // An instance of a projectile scene with fields set before it enters.
  template <class T, class F>
  T* make(const std::string& type, glm::vec3 pos, F setup) {
    auto node = tree.scenes().instantiate("scenes/projectiles/" + type);
    T* p = dynamic_cast<T*>(node.get());
    if (!p) return nullptr;
    p->position = pos;
    // Runs after the position is set and before the node enters the arena, so set-up on entry sees
    // these fields. Nothing is normalised or looked up here.
    setup(*p);
    arena->add_child(std::move(node));
    return p;
  }

  template <class T>
  std::vector<T*> in_arena() const {
    // Direct children of the arena in tree order. Nodes already queued for deletion are left out,
    // so a count drops as soon as a node is given up.
    std::vector<T*> out;
    for (vz::Node* c : arena->get_children())
      if (auto* t = dynamic_cast<T*>(c); t && !c->is_queued_for_deletion()) out.push_back(t);
    return out;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tree.step(TICK);
  }
  // Rounds to whole ticks, so that a product just below an integer does not lose one: 0.15 s gives
  // 9 ticks.
  void seconds(double s) { ticks(static_cast<int>(s * 60.0 + 0.5)); }
};

}  // namespace projtest
