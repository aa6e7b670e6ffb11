#pragma once
// A stepped tree for the tutorial: every scene registered, the default input
// map, and helpers that place ships and move time on by frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "scripts/ai/bot_controller.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"

namespace tutorial_test {

constexpr double FRAME = 1.0 / 60.0;

class TutorialTest : public ::testing::Test {
 public:
  vz::SceneTree tree;
  vz::Node3D* field = nullptr;

  void SetUp() override {
    tree.os().quiet = true;
    tree.random().seed(7);
    game::add_default_input_actions(tree.input());
    game::register_all_scenes(tree.scenes());
    field = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Field"));
  }

  // A ship in flight (undocked, ready) of that player and team.
  game::BaseShip* ship(int player_id, int team, glm::vec3 at, float heading = 0.0f) {
    auto s = std::make_unique<game::BaseShip>("Ship" + std::to_string(player_id));
    s->player_id = player_id;
    s->team = team;
    s->position = at;
    s->is_docked = false;
    s->is_initialized = true;
    game::BaseShip* raw = field->add_child(std::move(s));
    raw->physics->rotation_angle = heading;
    return raw;
  }

  // A ship flown by a controller, made in the order the tutorial makes one.
  game::BotController* bot(glm::vec3 at, game::BotController::Difficulty d, game::BotController::BehaviorType b,
                           int team = 2, float half_size = 0.0f) {
    auto s = std::make_unique<game::BaseShip>("Bot");
    s->player_id = -1;
    s->team = team;
    s->position = at;
    auto c = std::make_unique<game::BotController>();
    c->difficulty = d;
    c->arena_half_size = half_size;
    game::BotController* ctl = s->add_child(std::move(c));
    ctl->initialize(s.get());
    game::BaseShip* placed = field->add_child(std::move(s));
    placed->is_docked = false;
    placed->is_initialized = true;
    ctl->behavior_type = b;
    return ctl;
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

  void key(int code, bool pressed) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = pressed;
    tree.input().push_event(e);
  }
};

}  // namespace tutorial_test
