/*
 * Connects the server's rules to the running game's services behind the ServerServices interface.
 * The class holds no game state: it keeps the tree to find its targets in, and the event
 * connections that attach() makes and the destructor ends. Build it with a tree that lives longer
 * than the bridge, and call attach() before relying on player_connected or player_disconnected.
 */
#pragma once
// The dedicated server's link to the tree's global services: the transport
// and the game's messages of `NetworkManager`, the relay "Server" and the
// player registry of `GameManager`. Each call is skipped when its service is
// missing.
#include <vector>

#include "engine/core/signal.h"
#include "scripts/server/server_services.h"

namespace vz {
class SceneTree;
}

namespace game {

// Forward declarations are enough because these types appear here only behind pointers; the
// service headers are needed in the .cpp alone.
class GameManager;
class NetworkManager;
class ServerRpcClient;

class ServerServicesBridge : public ServerServices {
 public:
  explicit ServerServicesBridge(vz::SceneTree& tree);
  ~ServerServicesBridge() override;

  bool attach(DedicatedServer* server) override;
  bool has_relay() const override;
  int host_server(int port) override;
  int get_bound_port() const override;
  void disconnect_from_server() override;
  void drop_peer(int peer_id) override;
  std::string get_host_error_text() const override;
  std::string get_peer_address(int peer_id) const override;
  void set_admission_required(bool required) override;
  void admit_peer(int peer_id) override;
  void send_request_auth(int peer_id) override;
  void send_kick(int peer_id, const std::string& reason) override;
  void send_game_state(int peer_id, vz::Variant& state) override;
  void send_player_joined(int peer_id, const std::string& username, int team) override;
  void send_player_ship(int peer_id, int ship_id) override;
  void send_player_left(int peer_id, const std::string& username) override;
  void send_map_change(const std::string& mode, const std::string& map) override;
  void send_chat(const std::string& sender, const std::string& message) override;
  void send_mode_state(const vz::Variant& state) override;
  void server_tick() override;
  void process_player_input(int peer_id, const vz::Variant& input) override;
  void broadcast_player_death(int victim_id, int killer_id) override;
  void broadcast_player_respawn(int peer_id, const glm::vec3& position) override;
  void set_current_arena(vz::Node* arena) override;
  BaseShip* spawn_player(int peer_id, int ship_id, int team, const glm::vec3& position) override;
  void remove_player(int peer_id) override;
  BaseShip* get_player_ship(int peer_id) override;

 private:
  // These three return null when the tree has no such service, so a new method has to test the
  // result before using it.
  NetworkManager* net() const;
  ServerRpcClient* relay() const;
  GameManager* games() const;

  vz::SceneTree& tree_;
  // attach() adds two entries when a network manager exists. Their handlers point to this object,
  // so they must not outlive it.
  std::vector<vz::Connection> connections_;
};

}  // namespace game
