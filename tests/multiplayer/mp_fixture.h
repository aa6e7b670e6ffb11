#pragma once
// Trees with only the services a multiplayer session needs (no audio
// synthesis), a stand-in arena and projectile scene, and a minimal host that
// plays the dedicated server's part of the join.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer_peer.h"
#include "engine/os/platform.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/game/arena_services.h"
#include "scripts/services/dedicated_server_hooks.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/remote_logger.h"
#include "scripts/services/server_rpc_client.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/support/pump.h"

namespace mp_test {

using vz::Variant;

// A play scene with the arena's optional operations; it docks ships at
// itself when `dock` is on (as a station would), else declines.
class FakeArena : public vz::Node3D, public game::ArenaServices {
 public:
  explicit FakeArena(bool dock_ships = false) : vz::Node3D("Arena"), dock(dock_ships) {}
  bool dock;
  game::BaseShip* local = nullptr;
  int local_calls = 0;
  std::vector<int> docked_teams;
  bool spawn_ship_docked(std::unique_ptr<game::BaseShip>& ship, int team) override {
    if (!dock) return false;
    docked_teams.push_back(team);
    game::BaseShip* s = add_child(std::move(ship));
    s->dock_at_station(this);
    return true;
  }
  game::BaseShip* add_player(std::unique_ptr<game::BaseShip> ship) override { return add_child(std::move(ship)); }
  glm::vec3 get_spawn_point(int team) const override { return team == 1 ? glm::vec3(-100, 0, 0) : glm::vec3(100, 0, 0); }
  void set_local_player(game::BaseShip* ship) override {
    local = ship;
    ++local_calls;
  }
  std::vector<vz::Node3D*> get_stations_nearest_first(const glm::vec3&) const override { return {}; }
};

// A projectile scene root that records what the placer set.
class FakeProjectile : public vz::Node3D, public game::PropertyTarget {
 public:
  FakeProjectile() : vz::Node3D("Projectile") {}
  Variant fields = Variant::object();
  bool set_property(const std::string& name, const Variant& value) override {
    if (name == "team") return false;  // a bullet has owner_team, not team
    fields[name] = value;
    return true;
  }
  void _enter_tree() override { add_to_group("projectiles"); }
};

inline std::vector<FakeProjectile*> projectiles(vz::SceneTree& tree) {
  std::vector<FakeProjectile*> out;
  for (vz::Node* n : tree.get_nodes_in_group("projectiles"))
    if (auto* p = dynamic_cast<FakeProjectile*>(n)) out.push_back(p);
  return out;
}

// One peer's tree: logger, multiplayer service, relay and game manager.
struct Peer {
  vz::SceneTree tree;
  game::NetworkManager* net = nullptr;
  game::ServerRpcClient* relay = nullptr;
  game::GameManager* gm = nullptr;
  bool arena_docks = false;

  explicit Peer(bool headless_server = false, std::vector<std::unique_ptr<vz::Node>> extra = {}) {
    tree.os().quiet = true;
    if (headless_server) tree.os().set_feature("dedicated_server");
    game::register_ship_scenes(tree.scenes());
    tree.scenes().add("scenes/projectiles/bullet", [] { return std::make_unique<FakeProjectile>(); });
    tree.scenes().add("scenes/game/arenas/arena_01", [this] { return std::make_unique<FakeArena>(arena_docks); });
    std::vector<std::unique_ptr<vz::Node>> services;
    auto logger = std::make_unique<game::RemoteLogger>();
    logger->print_lines = false;
    services.push_back(std::move(logger));
    for (auto& e : extra) services.push_back(std::move(e));
    services.push_back(std::make_unique<game::NetworkManager>());
    services.push_back(std::make_unique<game::ServerRpcClient>());
    services.push_back(std::make_unique<game::GameManager>());
    tree.get_root()->add_children(std::move(services));
    net = tree.service<game::NetworkManager>();
    relay = tree.service<game::ServerRpcClient>();
    gm = tree.service<game::GameManager>();
  }
  FakeArena* arena() const { return dynamic_cast<FakeArena*>(gm->current_arena.get()); }
};

// Plays the dedicated server's part: asks for authentication, records the
// player, spawns its ship on alternating teams, sends the full state and
// announces the join; applies input of authenticated peers; removes leavers.
class TestHost : public vz::Node, public game::DedicatedServerHooks {
 public:
  TestHost() : vz::Node("TestHost") {}
  struct Player {
    std::string username;
    std::string token;
    int team = 0;
  };
  std::map<int, Player> players;
  std::vector<int> pending;
  std::map<int, std::vector<Variant>> inputs;
  // The ship type each token's account flies (1 when not listed).
  std::map<std::string, int> ships_by_token;
  int next_team = 1;

  game::NetworkManager* net() const { return get_tree()->service<game::NetworkManager>(); }
  game::ServerRpcClient* relay() const { return get_tree()->service<game::ServerRpcClient>(); }
  game::GameManager* gm() const { return get_tree()->service<game::GameManager>(); }

  void _ready() override {
    relay()->dedicated_server = this;
    net()->player_connected.connect(this, [this](int id) {
      pending.push_back(id);
      relay()->send_request_auth(id);
    });
    net()->player_disconnected.connect(this, [this](int id) {
      auto it = players.find(id);
      std::string name = it == players.end() ? "Unknown" : it->second.username;
      players.erase(id);
      std::erase(pending, id);
      gm()->remove_player(id);
      relay()->send_player_left(id, name);
    });
  }
  void _handle_authenticate(int peer_id, const std::string& token) override {
    if (std::find(pending.begin(), pending.end(), peer_id) == pending.end()) return;
    std::erase(pending, peer_id);
    Player p{"Player_" + std::to_string(peer_id), token, next_team};
    next_team = next_team == 1 ? 2 : 1;
    players[peer_id] = p;
    game::GameManager* g = gm();
    auto ship_of = [this](const Player& pl) {
      auto it = ships_by_token.find(pl.token);
      return it == ships_by_token.end() ? 1 : it->second;
    };
    g->spawn_player(peer_id, ship_of(p), p.team, glm::vec3(0.0f));
    Variant state{{"map", "arena_01"}, {"mode", "deathmatch"}, {"match_time", 0}, {"scores", Variant::object()}};
    state["players"] = Variant::object();
    for (auto& [id, pl] : players)
      state["players"][std::to_string(id)] =
          Variant{{"username", pl.username}, {"team", pl.team}, {"ship_id", ship_of(pl)}};
    relay()->send_game_state(peer_id, state);
    relay()->send_player_ship(peer_id, ship_of(p));
    relay()->send_player_joined(peer_id, p.username, p.team);
  }
  void _handle_player_input(int peer_id, const Variant& input_data) override {
    if (!players.count(peer_id)) return;
    inputs[peer_id].push_back(input_data);
    net()->_process_player_input(peer_id, input_data);
  }
  std::optional<PeerPlayer> _get_authenticated_player(int peer_id) const override {
    auto it = players.find(peer_id);
    if (it == players.end()) return std::nullopt;
    return PeerPlayer{it->second.username, it->second.team};
  }
};

using testing_support::pump;

// The extra nodes of a host tree: the stand-in for the dedicated server.
inline std::vector<std::unique_ptr<vz::Node>> host_extras() {
  std::vector<std::unique_ptr<vz::Node>> v;
  v.push_back(std::make_unique<TestHost>());
  return v;
}

}  // namespace mp_test
