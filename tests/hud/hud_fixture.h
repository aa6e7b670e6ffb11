#pragma once
// A fresh tree with the game's scenes, a HUD fed by a fake view, and helpers
// to place world objects in the groups the HUD and radar walk.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/hud.h"
#include "scripts/ui/hud_view.h"
#include "tests/support/temp_dir.h"

namespace hud_test {

struct FakeView : game::HudView {
  game::HudMatchState match;
  game::HudShipState ship;
  bool ship_bound = false;
  std::map<int, std::pair<std::string, int>> records;
  bool connected = false;
  std::vector<std::string> sent;

  void read_match(game::HudMatchState& out) const override { out = match; }
  bool read_ship(game::HudShipState& out) override {
    out = ship;
    out.valid = ship_bound;
    return ship_bound;
  }
  bool player_record(int id, std::string& username, int& team) const override {
    auto it = records.find(id);
    if (it == records.end()) return false;
    username = it->second.first;
    team = it->second.second;
    return true;
  }
  bool can_send_chat() const override { return connected; }
  void send_chat(const std::string& line) override { sent.push_back(line); }
};

class HudFixture : public ::testing::Test {
 public:
  HudFixture() {
    tree.os().quiet = true;
    game::register_all_scenes(tree.scenes());
  }

  // A HUD from its scene, fed by `view` (kept by the fixture).
  game::HUD* make_hud(bool exploration = false) {
    auto hud = game::build_hud_scene();
    auto v = std::make_unique<FakeView>();
    view = v.get();
    view->match.exploration = exploration;
    view->match.match_duration = 300.0;
    hud->set_view(std::move(v));
    return tree.get_root()->add_child(std::move(hud));
  }

  vz::Node3D* place(const std::string& group, glm::vec3 at, const vz::Variant& radius = nullptr) {
    auto n = std::make_unique<vz::Node3D>(group + "Obj");
    n->position = at;
    n->add_to_group(group);
    if (!radius.is_null()) n->set_meta("radius", radius);
    return tree.get_root()->add_child(std::move(n));
  }

  // A real ship in the tree (the fake view still supplies the read-outs).
  game::BaseShip* add_ship() {
    auto node = tree.scenes().instantiate(game::ship_scene_path(1));
    auto* ship = dynamic_cast<game::BaseShip*>(node.get());
    tree.get_root()->add_child(std::move(node));
    return ship;
  }

  void step(double seconds) { testing_support::step_for(tree, seconds); }

  vz::SceneTree tree;
  FakeView* view = nullptr;
};

}  // namespace hud_test
