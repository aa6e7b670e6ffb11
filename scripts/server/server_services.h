#pragma once
// What the dedicated server needs of the game's network and game services:
// the transport's events, the relay's and the network service's messages and
// the game manager's player registry. One seam, so the server's rules run the
// same against the real services and against a test's stand-in.
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace vz {
class Node;
}

namespace game {

class BaseShip;
class DedicatedServer;

class ServerServices {
 public:
  virtual ~ServerServices() = default;

  // Hands the server to the relay, which then calls its authentication and
  // input handlers. False when there is no relay.
  virtual bool attach(DedicatedServer* server) = 0;
  virtual bool has_relay() const = 0;

  // Listens on `port` (0: any free one). 0 on success, else an error code.
  virtual int host_server(int port) = 0;
  // The port actually listened on (differs from the request for port 0).
  virtual int get_bound_port() const = 0;
  // Closes the transport.
  virtual void disconnect_from_server() = 0;
  // Drops one connection; frames already queued for it still go out.
  virtual void drop_peer(int peer_id) = 0;
  // Why host_server failed, in words; "" when unknown.
  virtual std::string get_host_error_text() const { return {}; }
  // The peer's remote address ("" when unknown).
  virtual std::string get_peer_address(int /*peer_id*/) const { return {}; }
  // From set_admission_required(true) on, nothing of the game reaches a
  // peer, and none of its calls but the authentication run, until it is
  // admitted.
  virtual void set_admission_required(bool /*required*/) {}
  virtual void admit_peer(int /*peer_id*/) {}

  // Relay messages.
  virtual void send_request_auth(int peer_id) = 0;
  virtual void send_kick(int peer_id, const std::string& reason) = 0;
  // The state is lent: it is as it was when the call returns, so a full
  // server's roster is not copied for every joining pilot.
  virtual void send_game_state(int peer_id, vz::Variant& state) = 0;
  virtual void send_player_joined(int peer_id, const std::string& username, int team) = 0;
  // The ship type a player flies, to every client (before its join notice).
  virtual void send_player_ship(int /*peer_id*/, int /*ship_id*/) {}
  virtual void send_player_left(int peer_id, const std::string& username) = 0;
  virtual void send_map_change(const std::string& mode, const std::string& map) = 0;
  virtual void send_chat(const std::string& sender, const std::string& message) = 0;
  // The game mode's sync record, to every client.
  virtual void send_mode_state(const vz::Variant& /*state*/) {}

  // Network service.
  virtual void server_tick() = 0;
  // Applies a checked input record to that player's ship (steering and shots).
  virtual void process_player_input(int peer_id, const vz::Variant& input) = 0;
  virtual void broadcast_player_death(int victim_id, int killer_id) = 0;
  virtual void broadcast_player_respawn(int peer_id, const glm::vec3& position) = 0;

  // Game manager.
  virtual void set_current_arena(vz::Node* arena) = 0;
  virtual BaseShip* spawn_player(int peer_id, int ship_id, int team, const glm::vec3& position) = 0;
  virtual void remove_player(int peer_id) = 0;
  virtual BaseShip* get_player_ship(int peer_id) = 0;

  // Transport events.
  vz::Signal<int> player_connected;
  vz::Signal<int> player_disconnected;
};

}  // namespace game
