#pragma once
// A small world for the automation tests: ships that fly (undocked and
// initialised) with their autopilot and script manager attached, planets and
// stations as plain nodes, a sound recorder and a temporary user folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "scripts/main/input_actions.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"
#include "tests/support/temp_dir.h"

namespace automation_test {

constexpr double FRAME = 1.0 / 60.0;

class SoundRecorder : public vz::Node, public game::SoundPlayer {
 public:
  SoundRecorder() : vz::Node(NODE_NAME) {}
  std::vector<std::string> played;
  void play_sfx(const std::string& name, const glm::vec3&) override { played.push_back(name); }
};

class AutomationTest : public ::testing::Test {
 protected:
  testing_support::TempUserDir user_dir;
  vz::SceneTree tree;
  SoundRecorder* sounds = nullptr;

  void SetUp() override {
    tree.os().quiet = true;
    game::add_default_input_actions(tree.input());
    sounds = tree.get_root()->add_child(std::make_unique<SoundRecorder>());
  }

  // A flying ship at `pos` facing `heading`, with its autopilot and script
  // manager (when asked) attached and bound as the ship's set-up would.
  game::BaseShip* ship(glm::vec3 pos = {0, 0, 0}, float heading = 0.0f, int team = 1, bool systems = true,
                       const std::string& name = "") {
    auto s = std::make_unique<game::BaseShip>(name.empty() ? "Ship" + std::to_string(++ships_) : name);
    s->position = pos;
    s->team = team;
    s->is_docked = false;
    s->is_initialized = true;
    if (systems) {
      s->add_child(std::make_unique<game::AutopilotSystem>());
      s->add_child(std::make_unique<game::ShipScriptManager>());
    }
    game::BaseShip* p = tree.get_root()->add_child(std::move(s));
    p->physics->rotation_angle = heading;
    if (systems) {
      autopilot(p)->initialize(p);
      scripts(p)->initialize(p);
    }
    return p;
  }
  static game::AutopilotSystem* autopilot(game::BaseShip* s) {
    return s->find_child_as<game::AutopilotSystem>(game::AutopilotSystem::NODE_NAME, false);
  }
  static game::ShipScriptManager* scripts(game::BaseShip* s) {
    return s->find_child_as<game::ShipScriptManager>(game::ShipScriptManager::NODE_NAME, false);
  }
  vz::Node3D* body(const std::string& group, glm::vec3 pos, const std::string& name, float radius = -1.0f) {
    auto n = std::make_unique<vz::Node3D>(name);
    n->position = pos;
    n->add_to_group(group);
    if (radius > 0.0f) n->set_meta("radius", radius);
    return tree.get_root()->add_child(std::move(n));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
  // Steps until `done` holds or `seconds` pass; true when it held.
  template <class F>
  bool run_until(F done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME); ++i) {
      if (done()) return true;
      tree.step(FRAME);
    }
    return done();
  }

 private:
  int ships_ = 0;
};

inline float distance(const vz::Node3D* a, const glm::vec3& b) { return glm::length(a->get_global_position() - b); }

}  // namespace automation_test
