#pragma once
// A stepped tree with stand-ins for what a mode finds around it: a server
// (the mode's parent) that records broadcasts, and a game manager that knows
// the local pilot and where each player's ship is.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/ships/base_ship.h"

namespace mode_test {

struct FakeServer : vz::Node, game::ModeAnnouncer {
  FakeServer() : vz::Node("DedicatedServer") {}
  void broadcast_message(const std::string& message, const std::string& sender) override {
    lines.emplace_back(sender, message);
  }
  std::vector<std::pair<std::string, std::string>> lines;
};

struct FakeGameManager : vz::Node, game::ModeHost {
  FakeGameManager() : vz::Node("GameManager") {}
  int get_local_player_id() const override { return local_player_id; }
  std::string get_local_player_name() const override { return username; }
  std::optional<glm::vec3> get_player_ship_position(int player_id) const override {
    if (auto s = ship_nodes.find(player_id); s != ship_nodes.end() && s->second)
      return s->second->get_global_position();
    auto it = ships.find(player_id);
    if (it == ships.end()) return std::nullopt;
    return it->second;
  }
  game::BaseShip* get_player_ship(int player_id) const override {
    auto it = ship_nodes.find(player_id);
    return it == ship_nodes.end() ? nullptr : it->second.get();
  }
  int local_player_id = 0;
  std::string username = "Ace";
  std::map<int, glm::vec3> ships;
  // Real ships, for the rules that read a ship's state.
  std::map<int, vz::NodeRef<game::BaseShip>> ship_nodes;
};

struct ScoreEvent {
  int player;
  int points;
  std::string reason;
  bool operator==(const ScoreEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ScoreEvent& e) {
  return os << "{" << e.player << ", " << e.points << ", " << e.reason << "}";
}

// A mode of type M under a fake server, beside a fake game manager.
template <class M>
class ModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gm = tree.get_root()->add_child(std::make_unique<FakeGameManager>());
    server = tree.get_root()->add_child(std::make_unique<FakeServer>());
    mode = server->add_child(std::make_unique<M>());
    mode->player_scored.connect([this](int p, int pts, const std::string& r) { scores.push_back({p, pts, r}); });
  }


 public:
  // A flying ship of that player at a place, known to the game manager.
  game::BaseShip* fly(int player_id, int team, glm::vec3 at) {
    auto ship = std::make_unique<game::BaseShip>();
    ship->player_id = player_id;
    ship->team = team;
    ship->position = at;  // placed before it enters: a later move would sweep across the field
    game::BaseShip* s = tree.get_root()->add_child(std::move(ship));
    s->is_docked = false;
    s->is_initialized = true;
    gm->ship_nodes[player_id] = s;
    return s;
  }

 protected:
  std::vector<std::string> announcements() const {
    std::vector<std::string> out;
    for (const auto& [sender, text] : server->lines) {
      EXPECT_EQ(sender, "Server");
      out.push_back(text);
    }
    return out;
  }

  vz::SceneTree tree;
  FakeGameManager* gm = nullptr;
  FakeServer* server = nullptr;
  M* mode = nullptr;
  std::vector<ScoreEvent> scores;
};

}  // namespace mode_test
