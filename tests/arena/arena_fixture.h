#pragma once
// A fresh tree with the game's scenes and a seeded random source, and
// helpers to make arenas and ships in it.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/support/temp_dir.h"

namespace arena_test {

class ArenaFixture : public ::testing::Test {
 public:
  explicit ArenaFixture(uint64_t seed = 1234) {
    tree.os().quiet = true;
    tree.random().seed(seed);
    game::register_all_scenes(tree.scenes());
  }

  // An arena from a scene path, with optional changes to its settings before
  // it enters the tree.
  template <class F>
  game::Arena* make_arena(const std::string& path, F&& tweak) {
    auto node = tree.scenes().instantiate(path);
    auto* arena = dynamic_cast<game::Arena*>(node.get());
    EXPECT_NE(arena, nullptr) << path;
    if (!arena) return nullptr;
    tweak(*arena);
    tree.get_root()->add_child(std::move(node));
    return arena;
  }
  game::Arena* make_arena(const std::string& path = "scenes/game/arena") {
    return make_arena(path, [](game::Arena&) {});
  }

  std::unique_ptr<game::BaseShip> new_ship(int ship_id = 1) {
    auto node = tree.scenes().instantiate(game::ship_scene_path(ship_id));
    return std::unique_ptr<game::BaseShip>(static_cast<game::BaseShip*>(node.release()));
  }

  // A ship flying free in the arena at a place.
  game::BaseShip* free_ship(game::Arena& arena, glm::vec3 at) {
    game::BaseShip* s = arena.add_player(new_ship());
    s->is_docked = false;
    s->is_initialized = true;
    s->set_global_position(at);
    return s;
  }

  void step(double seconds) { testing_support::step_for(tree, seconds); }

  vz::SceneTree tree;
};

}  // namespace arena_test
