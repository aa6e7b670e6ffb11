#pragma once
// What the operator consoles may ask of the dedicated server. The server node
// implements it; the command console finds it among its siblings.
#include <string>

#include "engine/core/variant.h"

namespace game {

class ServerConfig;

class ServerControl {
 public:
  virtual ~ServerControl() = default;

  // {"uptime" (seconds), "players", "max_players", "map", "mode",
  //  "tick_count", "tick_rate"}; map and mode of the game loaded last.
  virtual vz::Variant get_server_stats() const = 0;
  // One {"peer_id", "username", "team", "connected_at" (Unix seconds)} per
  // authenticated player, in record order.
  virtual vz::Variant get_player_list() const = 0;
  // Kicks the first player with exactly this name; false when there is none.
  virtual bool admin_kick(const std::string& username, const std::string& reason) = 0;
  virtual bool admin_ban(const std::string& username, int duration_hours) = 0;
  virtual void admin_broadcast(const std::string& message) = 0;
  virtual void admin_change_map(const std::string& map_name) = 0;
  virtual void admin_change_mode(const std::string& mode_name) = 0;
  // Ends the match of the current mode now. False, and nothing happens, when
  // there is no mode or its match has already ended.
  virtual bool restart_match() = 0;
  // Kicks everyone, unregisters, closes the transport and the log. Quitting
  // the program is the caller's.
  virtual void stop_server() = 0;
  virtual const ServerConfig& get_config() const = 0;
};

}  // namespace game
