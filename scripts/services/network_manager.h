#pragma once
// The real-time link between game clients and a game server: hosting and
// joining over WebSocket, the peer list, the ping, the client's input record
// every physics tick, the server's state snapshot every server tick (in the
// compact delta codec) and, on the client, the snapshot buffer that moves
// remote ships 0.1 s behind. It also carries weapon fire (and places the
// projectiles), hits, deaths, respawns and chat.
//
// Trust: shots travel only from the server (clients fire through the fire
// flags of their input records), server-to-client calls run only when peer 1
// sent them, input values are checked and clamped, chat from peers that have
// not authenticated is dropped.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "scripts/game/snapshot_codec.h"
#include "scripts/services/clan_chat_sender.h"
#include "scripts/services/server_joiner.h"

namespace vz {
class MultiplayerPeer;
class Multiplayer;
}  // namespace vz

namespace game {

class BaseShip;
class GameManager;
class DedicatedServerHooks;

class NetworkManager : public vz::Node, public ServerJoiner, public ClanChatSender {
 public:
  static constexpr const char* SERVICE_NAME = "NetworkManager";
  static constexpr int DEFAULT_PORT = 7777;
  static constexpr double INTERPOLATION_DELAY = 0.1;
  static constexpr double PING_UPDATE_INTERVAL = 0.5;
  static constexpr std::size_t MAX_BUFFERED_SNAPSHOTS = 30;
  static constexpr std::size_t MAX_CHAT_LENGTH = 256;
  // How far the local ship may stray from its server copy before it is put
  // where the server has it: a fixed margin plus the way it covers in this
  // many seconds (a snapshot is a little old when it lands).
  static constexpr float RECONCILE_MARGIN = 25.0f;
  static constexpr float RECONCILE_LAG_SECONDS = 0.5f;
  // The same for the local ship's energy: beyond what its own shots and
  // recharge make of a late snapshot, the server's figure is taken, so a
  // pilot sees the hits the server counted (and none it did not).
  static constexpr float ENERGY_RECONCILE_MARGIN = 60.0f;

  enum ChatChannel { PUBLIC = 0, TEAM = 1, CLAN = 2, PRIVATE = 3 };
  enum Error { OK = 0 };

  NetworkManager();
  ~NetworkManager() override;

  bool is_server = false;
  int local_peer_id = 0;
  int server_peer_id = 1;
  // Peer id to {"connected_at": milliseconds of this process's clock}.
  std::map<int, vz::Variant> connected_players;
  // The last snapshots received, oldest first.
  std::deque<vz::Variant> state_buffer;
  int last_input_sequence = 0;
  int current_ping_ms = 0;
  // The active transport, or none.
  std::shared_ptr<vz::MultiplayerPeer> peer;
  // Interface the server listens on ("*": every one); set before host_server.
  std::string bind_address = "*";
  // Farthest coordinate (and speed, and turn) a client takes from the
  // server; anything past it is a corrupt or hostile message.
  static constexpr double MAX_WORLD_COORDINATE = 1.0e6;
  // Why the last host_server failed, in words ("Address already in use").
  std::string host_error_text;

  int host_server(int port = DEFAULT_PORT);
  // The port actually listened on (the system's pick for port 0); 0 when not hosting.
  int get_bound_port() const;
  int join_server(const std::string& address, int port) override;
  int join_server(const std::string& address) { return join_server(address, DEFAULT_PORT); }
  // The address join_server connects to.
  static std::string connection_url(const std::string& address, int port, bool web, const std::string& page_host);
  bool is_connected() const override { return _is_connected; }
  void disconnect_from_server() override;
  int get_ping() const { return current_ping_ms; }

  // Server: one state snapshot of every registered ship to every client.
  void server_tick();
  // Applies one checked input record to that player's ship.
  void _process_player_input(int peer_id, const vz::Variant& input_data);

  // Local calls of the messages.
  void broadcast_weapon_fire(int player_id, const std::string& weapon_type, const glm::vec3& position,
                             const glm::vec3& direction);
  // Server: to every client.
  void broadcast_player_hit(int victim_id, int attacker_id, double damage);
  void broadcast_player_death(int victim_id, int killer_id);
  void broadcast_player_respawn(int player_id, const glm::vec3& position);
  // Client: sends the line to the server. Server: handles it as its own line.
  void send_chat_message(const std::string& message, int channel);
  void send_clan_chat(const std::string& message) override;

  // Chat text as the server forwards it: control characters removed, at most
  // MAX_CHAT_LENGTH characters (whole UTF-8 sequences).
  static std::string sanitize_chat(const std::string& text);
  // What the server forwards of a received line: the sanitized text, or
  // nothing when only white space is left.
  static std::optional<std::string> accept_chat_line(const std::string& text);
  // Input values as the server applies them: finite and within -1..1, else 0.
  static float sanitize_control(const vz::Variant& value);

  vz::Signal<> disconnected_from_server;
  vz::Signal<int> player_connected;
  vz::Signal<int> player_disconnected;
  vz::Signal<const vz::Variant&> game_state_received;
  vz::Signal<int, std::string, int> chat_message_received;

  void _ready() override;
  void _process(double delta) override;

 private:
  void _register_rpcs();
  void _on_peer_connected(int id);
  void _on_peer_disconnected(int id);
  void _on_connected_to_server();
  void _on_connection_failed();
  void _on_server_disconnected();
  void _confirm_connection();
  void _send_input_record();
  void _interpolate_remote_ships();
  void _reconcile_local_ship(const SnapshotCodec::Snapshot& snap);
  void _update_ping(double delta);
  void _place_projectile(int player_id, const std::string& weapon_type, const glm::vec3& position,
                         const glm::vec3& direction);
  void _on_sync_game_state(const vz::Variant& args);
  void _on_player_input(int sender, const vz::Variant& record);
  void _on_chat(int sender, const std::string& message, int channel);
  void _reset_link_state();
  double _now() const;
  GameManager* _game_manager() const;
  DedicatedServerHooks* _server_hooks() const;
  vz::Multiplayer* _mp() const;

  bool _is_connected = false;
  bool _confirmed = false;
  bool _is_web = false;
  double _ping_timer = 0.0;
  std::map<int, SnapshotCodec> _encoders;  // server: one per client
  uint64_t _snapshot_seq = 0;              // server: frames numbered for all clients
  SnapshotCodec _decoder;                  // client
  std::set<std::string> _missing_projectile_scenes;
};

}  // namespace game
