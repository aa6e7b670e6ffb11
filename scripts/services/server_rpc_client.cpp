/*
 * Relays named remote calls between a server and its clients. _ready registers a handler for each
 * call; the send_ methods go out through _send, which works only on a server, and the matching
 * underscore handlers run only where _runs_client_side holds, mostly ending in a signal. In the
 * other direction, authenticate and process_player_input pass a client's message to the dedicated
 * server's hooks. Method names and argument lists are repeated as text in the registration and in
 * the sender, so a change to one needs the same change in the other and on every peer.
 */
#include "scripts/services/server_rpc_client.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/os/platform.h"
#include "scripts/main/log.h"
#include "scripts/services/api_client.h"
#include "scripts/services/dedicated_server_hooks.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"

namespace game {

namespace {
using vz::Multiplayer;
using vz::Variant;
}  // namespace

ServerRpcClient::ServerRpcClient() : vz::Node("ServerRpcClient") {}

// Null while the node is outside the tree, which is why most callers test the result first.
vz::Multiplayer* ServerRpcClient::_mp() const {
  return get_tree() ? &get_tree()->extension<vz::Multiplayer>() : nullptr;
}

// Runs before _ready, so the node already has its shared name when the calls are registered.
// Either the platform feature or a "--server" argument marks the process as dedicated.
void ServerRpcClient::_enter_tree() {
  vz::Platform& os = get_tree()->os();
  const auto& args = os.get_cmdline_args();
  is_dedicated_server =
      os.has_feature("dedicated_server") || std::find(args.begin(), args.end(), "--server") != args.end();
  // Remote calls address the relay by this path on every peer.
  set_name(SERVICE_NAME);
}

void ServerRpcClient::_ready() { _register_rpcs(); }

void ServerRpcClient::_register_rpcs() {
  vz::Multiplayer& mp = *_mp();
  using M = Multiplayer;
  const auto RELIABLE = vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE;
  const auto ORDERED = vz::MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED;
  // Reads argument i as text; usable only where the registered signature has ARG_STRING at that
  // position.
  auto str = [](const Variant& a, int i) { return a[i].get<std::string>(); };
  // To clients, from the server only.
  // The authentication exchange is all that passes before a peer is admitted.
  mp.register_rpc(this, "_request_auth", {M::RPC_MODE_AUTHORITY, RELIABLE, {}, false, true}, [this](const Variant&) { _request_auth(); });
  // Carries the same trailing flags as the authentication exchange, so a peer that was never
  // admitted can still be told why it is dropped.
  mp.register_rpc(this, "_notify_kick", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_STRING}, false, true},
                  [this, str](const Variant& a) { _notify_kick(str(a, 0)); });
  mp.register_rpc(this, "_send_game_state", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_DICTIONARY}},
                  [this](const Variant& a) { _send_game_state(a[0]); });
  mp.register_rpc(this, "_notify_player_joined", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_STRING, M::ARG_INT}},
                  [this, str](const Variant& a) { _notify_player_joined(a[0].get<int>(), str(a, 1), a[2].get<int>()); });
  mp.register_rpc(this, "_notify_player_ship", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_INT}},
                  [this](const Variant& a) {
                    // Whole numbers of any size pass the signature; only ids in range go on.
                    const long long peer = a[0].get<long long>(), ship = a[1].get<long long>();
                    // The check is made on the 64-bit values because narrowing first could turn a
                    // bad id into a plausible one: 4294967298 would typically become peer 2. Peer
                    // 1 is the server and so is not accepted as a player here.
                    if (peer > 1 && peer <= INT32_MAX && ship >= 1 && ship <= 8)
                      _notify_player_ship(static_cast<int>(peer), static_cast<int>(ship));
                  });
  mp.register_rpc(this, "_notify_player_left", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_STRING}},
                  [this, str](const Variant& a) { _notify_player_left(a[0].get<int>(), str(a, 1)); });
  mp.register_rpc(this, "_notify_map_change", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_STRING, M::ARG_STRING}},
                  [this, str](const Variant& a) { _notify_map_change(str(a, 0), str(a, 1)); });
  mp.register_rpc(this, "_broadcast_chat", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_STRING, M::ARG_STRING}},
                  [this, str](const Variant& a) { _broadcast_chat(str(a, 0), str(a, 1)); });
  mp.register_rpc(this, "_sync_mode_state", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_DICTIONARY}},
                  [this](const Variant& a) { _sync_mode_state(a[0]); });
  // To the server, from any peer.
  mp.register_rpc(this, "authenticate", {M::RPC_MODE_ANY_PEER, RELIABLE, {M::ARG_STRING}, false, true},
                  [this, str](const Variant& a) { authenticate(_mp()->get_remote_sender_id(), str(a, 0)); });
  // Unreliable but ordered: a lost input is not resent and an older one does not arrive after a
  // newer one. The sender id comes from the connection, not from the message's own arguments.
  mp.register_rpc(this, "process_player_input", {M::RPC_MODE_ANY_PEER, ORDERED, {M::ARG_DICTIONARY}},
                  [this](const Variant& a) { process_player_input(_mp()->get_remote_sender_id(), a[0]); });
}

// False on a dedicated server and on any peer acting as server, so the client handlers do nothing
// there. With no multiplayer object it is true, since nothing marks the process as a server.
bool ServerRpcClient::_runs_client_side() const {
  if (is_dedicated_server) return false;
  vz::Multiplayer* mp = _mp();
  return !(mp && mp->is_server());
}

// Off the server this returns ERR_UNCONFIGURED without sending anything. The send_ methods ignore
// the result, so calling them on a client has no effect.
int ServerRpcClient::_send(int peer_id, const std::string& method, const Variant& args) {
  vz::Multiplayer* mp = _mp();
  if (!mp || !mp->is_server()) return Multiplayer::ERR_UNCONFIGURED;
  return mp->rpc(peer_id, SERVICE_NAME, method, args);
}

// --- send operations (server) ------------------------------------------------------

void ServerRpcClient::send_request_auth(int peer_id) {
  // Single-recipient sends skip ids of 1 and below: 1 is the server itself, and real clients are
  // numbered from 2 up.
  if (peer_id > 1) _send(peer_id, "_request_auth", Variant::array());
}
void ServerRpcClient::send_kick(int peer_id, const std::string& reason) {
  if (peer_id > 1) _send(peer_id, "_notify_kick", Variant::array({reason}));
}
void ServerRpcClient::send_game_state(int peer_id, Variant& state) {
  // Checked before the move, so a state that is refused stays untouched in the caller's hands.
  if (peer_id <= 1 || !state.is_object()) return;
  Variant args = Variant::array();
  args.push_back(std::move(state));  // a whole server's worth: moved in and back, not copied
  _send(peer_id, "_send_game_state", args);
  // Gives the caller its state back. This works because _send takes args by const reference and
  // leaves element 0 in place; an early return added between the two moves would leave the caller
  // with an emptied state.
  state = std::move(args[0]);
}
void ServerRpcClient::send_player_joined(int peer_id, const std::string& username, int team) {
  _send(Multiplayer::TARGET_ALL, "_notify_player_joined", Variant::array({peer_id, username, team}));
}
void ServerRpcClient::send_player_ship(int peer_id, int ship_id) {
  _send(Multiplayer::TARGET_ALL, "_notify_player_ship", Variant::array({peer_id, ship_id}));
}
void ServerRpcClient::send_player_left(int peer_id, const std::string& username) {
  _send(Multiplayer::TARGET_ALL, "_notify_player_left", Variant::array({peer_id, username}));
}
void ServerRpcClient::send_map_change(const std::string& mode, const std::string& map_name) {
  _send(Multiplayer::TARGET_ALL, "_notify_map_change", Variant::array({mode, map_name}));
}
void ServerRpcClient::send_chat(const std::string& sender, const std::string& message) {
  _send(Multiplayer::TARGET_ALL, "_broadcast_chat", Variant::array({sender, message}));
}
void ServerRpcClient::send_mode_state(const Variant& state) {
  _send(Multiplayer::TARGET_ALL, "_sync_mode_state", Variant::array({state}));
}
void ServerRpcClient::send_chat_to(int peer_id, const std::string& sender, const std::string& message) {
  // Uses the same remote method as send_chat, so the receiving client handles a private line
  // exactly like a broadcast one.
  if (peer_id > 1) _send(peer_id, "_broadcast_chat", Variant::array({sender, message}));
}

// --- on a client ------------------------------------------------------------------

void ServerRpcClient::_request_auth() {
  // Answers the server's request with one authenticate call. An absent APIClient and an empty
  // access token are treated alike: the text "anonymous" is sent, so the server gets an answer in
  // either case.
  if (!_runs_client_side()) return;
  log_info(this, "Server requested authentication");
  auth_requested.emit();
  std::string token;
  if (auto* api = get_tree()->service<APIClient>()) token = api->access_token;
  const bool has_token = !token.empty();
  if (!has_token) token = "anonymous";
  // The token itself never goes to a log.
  log_info(this, std::string("Sending authentication with token: ") + (has_token ? "(has token)" : "anonymous"));
  _mp()->rpc(vz::MultiplayerPeer::SERVER_ID, SERVICE_NAME, "authenticate", Variant::array({token}));
}

void ServerRpcClient::_notify_kick(const std::string& reason) {
  if (!_runs_client_side()) return;
  log_warn(this, "Kicked from server: " + NetworkManager::sanitize_chat(reason));
  // Emitted before the disconnect, so listeners learn the reason while the link is still being
  // closed down. The signal carries the reason as received; the sanitized form is for the log
  // line.
  kicked.emit(reason);
  if (auto* net = get_tree()->service<NetworkManager>()) net->disconnect_from_server();
}

void ServerRpcClient::_send_game_state(const Variant& state) {
  if (!_runs_client_side() || !state.is_object()) return;
  log_info(this, "Received game state from server");
  // Listeners run before the map and mode below are stored, so a handler that needs them should
  // read them from the state, not from GameManager.
  game_state_received.emit(state);
  // The next enter_galaxy starts the server's map and mode.
  auto* gm = get_tree()->service<GameManager>();
  if (!gm) return;
  // A missing or non-text entry leaves the previous value standing, and map and mode are judged
  // separately: a state with only "map" changes the map and keeps the old mode.
  if (auto map = state.find("map"); map != state.end() && map->is_string()) gm->current_map = map->get<std::string>();
  if (auto mode = state.find("mode"); mode != state.end() && mode->is_string())
    gm->current_mode = mode->get<std::string>();
}

void ServerRpcClient::_notify_player_joined(int peer_id, const std::string& username, int team) {
  if (!_runs_client_side()) return;
  log_info(this, fmt::format("Player joined: {} (team {})", NetworkManager::sanitize_chat(username), team));
  player_joined.emit(peer_id, username, team);
}

void ServerRpcClient::_notify_player_ship(int peer_id, int ship_id) {
  if (!_runs_client_side()) return;
  player_ship.emit(peer_id, ship_id);
}

void ServerRpcClient::_notify_player_left(int peer_id, const std::string& username) {
  if (!_runs_client_side()) return;
  log_info(this, fmt::format("Player left: {}", NetworkManager::sanitize_chat(username)));
  player_left.emit(peer_id, username);
}

void ServerRpcClient::_notify_map_change(const std::string& mode, const std::string& map_name) {
  if (!_runs_client_side()) return;
  log_info(this, fmt::format("Map change: {} on {}", NetworkManager::sanitize_chat(mode),
                             NetworkManager::sanitize_chat(map_name)));
  map_changed.emit(mode, map_name);
}

void ServerRpcClient::_sync_mode_state(const Variant& state) {
  if (!_runs_client_side()) return;
  mode_state_received.emit(state);
}

void ServerRpcClient::_broadcast_chat(const std::string& sender, const std::string& message) {
  if (!_runs_client_side()) return;
  // Both parts are sanitized before the signal, so chat listeners receive cleaned text, unlike the
  // name and map signals, which pass on what arrived.
  chat_received.emit(NetworkManager::sanitize_chat(sender), NetworkManager::sanitize_chat(message));
}

// --- on the server ----------------------------------------------------------------

void ServerRpcClient::authenticate(int sender, const std::string& token) {
  vz::Multiplayer* mp = _mp();
  if (!mp || !mp->is_server()) return;
  // The limit counts bytes and is inclusive: 4096 pass, 4097 are dropped without a reply to the
  // sender.
  if (token.size() > MAX_TOKEN_BYTES) {
    // insert().second is true only for an id not yet in the set, so a peer that keeps sending
    // oversize tokens produces a single log line.
    if (_oversize_token_peers.insert(sender).second)
      log_warn(this, fmt::format("Server: dropped an oversize authentication token from peer {}", sender));
    return;
  }
  // The cast gives null when no dedicated server is set or the node does not implement the hooks;
  // the token is then ignored. Whether it is accepted is decided in the hook, not here.
  if (auto* hooks = dynamic_cast<DedicatedServerHooks*>(dedicated_server.get())) hooks->_handle_authenticate(sender, token);
}

void ServerRpcClient::process_player_input(int sender, const Variant& input_data) {
  vz::Multiplayer* mp = _mp();
  // On a peer that is not the server the input is dropped, as in authenticate. The contents of
  // input_data are not checked here beyond the registered dictionary type, so the hook has to
  // validate its fields.
  if (!mp || !mp->is_server()) return;
  if (auto* hooks = dynamic_cast<DedicatedServerHooks*>(dedicated_server.get()))
    hooks->_handle_player_input(sender, input_data);
}

}  // namespace game
