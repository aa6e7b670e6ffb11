#pragma once
// A small world for the console panels: a flying ship with the onboard
// systems a panel needs attached and bound by hand, other ships, planets and
// stations as plain nodes, and a recorder in place of the audio manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/main/input_actions.h"
#include "scripts/services/sound_player.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/ships/base_ship.h"

namespace console_test {

constexpr double FRAME = 1.0 / 60.0;

class SoundRecorder : public vz::Node, public game::UiSounds, public game::SoundPlayer {
 public:
  SoundRecorder() : vz::Node(game::UiSounds::NODE_NAME) {}
  std::vector<std::string> ui, effects;
  void play_ui_sound(const std::string& name) override { ui.push_back(name); }
  void play_sfx_2d(const std::string& name, float) override { effects.push_back(name); }
  void play_music(const std::string&, double) override {}
  void play_sfx(const std::string& name, const glm::vec3&) override { effects.push_back(name); }
};

class PanelTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  SoundRecorder* sounds = nullptr;

  void SetUp() override {
    tree.os().quiet = true;
    game::add_default_input_actions(tree.input());
    sounds = tree.get_root()->add_child(std::make_unique<SoundRecorder>());
  }

  // A flying ship at `pos`; `setup` adds children before it enters the tree.
  template <class F>
  game::BaseShip* ship(glm::vec3 pos, const std::string& name, F setup) {
    auto s = std::make_unique<game::BaseShip>(name);
    s->position = pos;
    s->is_docked = false;
    s->is_initialized = true;
    setup(*s);
    return tree.get_root()->add_child(std::move(s));
  }
  game::BaseShip* ship(glm::vec3 pos = {0, 0, 0}, const std::string& name = "Other") {
    return ship(pos, name, [](game::BaseShip&) {});
  }
  vz::Node3D* body(const std::string& group, glm::vec3 pos, const std::string& name) {
    auto n = std::make_unique<vz::Node3D>(name);
    n->position = pos;
    n->add_to_group(group);
    return tree.get_root()->add_child(std::move(n));
  }
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return tree.get_root()->add_child(std::move(node));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
};

}  // namespace console_test
