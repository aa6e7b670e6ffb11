#pragma once
// The connection relay between the dedicated server and its clients: the
// authentication request and answer, kicks, the full game state for a
// newcomer, players joining and leaving, map changes and server chat. Its
// node is named "Server" on every peer so calls reach it at the same path.
// On a client it turns the server's messages into signals; on the server it
// hands the clients' messages to the dedicated server.
//
// `_notify_player_ship` (peer id, ship type id), server to every client,
// reliable, goes out just before a join notice: the notice itself names no
// ship, and its signature stays as it is because clients check it argument
// for argument. A client that does not know the call drops it (one log line
// per link) and shows the newcomer as a Warbird, as before; a server that
// never sends it leaves every newcomer a Warbird on the clients already in.
#include <set>
#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace vz {
class Multiplayer;
}

namespace game {

class ServerRpcClient : public vz::Node {
 public:
  static constexpr const char* SERVICE_NAME = "Server";
  static constexpr std::size_t MAX_TOKEN_BYTES = 4 * 1024;

  ServerRpcClient();

  // The dedicated server (a DedicatedServerHooks), written by the server at its start.
  vz::NodeRef<vz::Node> dedicated_server;
  bool is_dedicated_server = false;

  // Server to one client.
  void send_request_auth(int peer_id);
  void send_kick(int peer_id, const std::string& reason);
  // Lent: `state` is as it was when this returns.
  void send_game_state(int peer_id, vz::Variant& state);
  // Server to every client.
  void send_player_joined(int peer_id, const std::string& username, int team);
  void send_player_ship(int peer_id, int ship_id);
  void send_player_left(int peer_id, const std::string& username);
  void send_map_change(const std::string& mode, const std::string& map_name);
  void send_chat(const std::string& sender, const std::string& message);
  // The game mode's sync record (flags, zones, scores, clock).
  void send_mode_state(const vz::Variant& state);
  // Server to one client: a chat line for that recipient only.
  void send_chat_to(int peer_id, const std::string& sender, const std::string& message);

  // What each message does where it runs.
  void _request_auth();
  void _notify_kick(const std::string& reason);
  void _send_game_state(const vz::Variant& state);
  void _notify_player_joined(int peer_id, const std::string& username, int team);
  void _notify_player_ship(int peer_id, int ship_id);
  void _notify_player_left(int peer_id, const std::string& username);
  void _notify_map_change(const std::string& mode, const std::string& map_name);
  void _broadcast_chat(const std::string& sender, const std::string& message);
  void _sync_mode_state(const vz::Variant& state);
  void authenticate(int sender, const std::string& token);
  void process_player_input(int sender, const vz::Variant& input_data);

  vz::Signal<> auth_requested;
  vz::Signal<std::string> kicked;
  vz::Signal<const vz::Variant&> game_state_received;
  vz::Signal<int, std::string, int> player_joined;
  vz::Signal<int, int> player_ship;
  vz::Signal<int, std::string> player_left;
  vz::Signal<std::string, std::string> map_changed;
  vz::Signal<std::string, std::string> chat_received;
  vz::Signal<const vz::Variant&> mode_state_received;

  void _enter_tree() override;
  void _ready() override;

 private:
  void _register_rpcs();
  bool _runs_client_side() const;
  int _send(int peer_id, const std::string& method, const vz::Variant& args);
  vz::Multiplayer* _mp() const;

  std::set<int> _oversize_token_peers;
};

}  // namespace game
