/*
 * Implements the server control interface in memory, so that console code can run against it
 * without a match being played. Each command with an effect appends a short text to `calls`, in
 * the order received, for tests to compare. The queries record nothing and answer from fields a
 * test can set beforehand.
 */
#pragma once
// A stand-in for the dedicated server: records what the consoles ask of it.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/os/platform.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_control.h"

struct FakeServer : vz::Node, game::ServerControl {
  FakeServer() : vz::Node("DedicatedServer") {}

  game::ServerConfig config;
  vz::Variant players = vz::Variant::array();
  bool match_active = true;
  std::vector<std::string> calls;

  vz::Variant get_server_stats() const override {
    // Only the player count and the two config values vary. The tick count agrees with the uptime
    // at 60 ticks a second: 3725.6 * 60 = 223536.
    return {{"uptime", 3725.6}, {"players", players.size()}, {"max_players", config.max_players},
            {"map", "arena_02"}, {"mode", "ctf"}, {"tick_count", 223536}, {"tick_rate", config.tick_rate}};
  }
  vz::Variant get_player_list() const override { return players; }
  bool admin_kick(const std::string& name, const std::string& reason) override {
    // Recorded before the lookup, so a kick of an unknown name shows in `calls` too. A match
    // returns true but leaves the player in the list.
    calls.push_back("kick " + name + "|" + reason);
    for (auto& p : players)
      if (p["username"] == name) return true;
    return false;
  }
  bool admin_ban(const std::string& name, int hours) override {
    calls.push_back("ban " + name + "|" + std::to_string(hours));
    for (auto& p : players)
      if (p["username"] == name) return true;
    return false;
  }
  void admin_broadcast(const std::string& m) override { calls.push_back("say " + m); }
  void admin_change_map(const std::string& m) override { calls.push_back("map " + m); }
  void admin_change_mode(const std::string& m) override { calls.push_back("mode " + m); }
  bool restart_match() override {
    calls.push_back("restart");
    return match_active;
  }
  void stop_server() override { calls.push_back("stop"); }
  const game::ServerConfig& get_config() const override { return config; }

  void add_player(int id, const std::string& name, int team, double seconds_ago) {
    // The join time is counted back from the present: 90 for `seconds_ago` makes a player who
    // joined a minute and a half ago.
    players.push_back({{"peer_id", id}, {"username", name}, {"team", team},
                       {"connected_at", vz::Platform::get_unix_time() - seconds_ago}});
  }
};
