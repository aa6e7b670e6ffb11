/*
 * Forwards the dedicated server's calls to three services found in the scene tree, or to the
 * tree's multiplayer extension. net(), relay() and games() look their service up anew at the time
 * of use, so a missing one turns a void call into a no-op and a value call into a fixed fallback.
 * Transport events flow the other way: attach() subscribes to the network manager's two signals
 * and emits them again as the bridge's own. The destructor ends those subscriptions.
 */
#include "scripts/server/server_services_bridge.h"

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/net/multiplayer_peer.h"
#include "scripts/server/dedicated_server.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/server_rpc_client.h"

namespace game {

// Only the reference is stored and no service is looked up yet, so the services may be registered
// after the bridge is built. The tree has to outlive the bridge.
ServerServicesBridge::ServerServicesBridge(vz::SceneTree& tree) : tree_(tree) {}

// The handlers made in attach() capture `this`; if they stayed connected, a network manager that
// outlives the bridge would call into a destroyed object.
ServerServicesBridge::~ServerServicesBridge() {
  for (auto& c : connections_) c.disconnect();
}

NetworkManager* ServerServicesBridge::net() const { return tree_.service<NetworkManager>(); }
ServerRpcClient* ServerServicesBridge::relay() const { return tree_.service<ServerRpcClient>(); }
GameManager* ServerServicesBridge::games() const { return tree_.service<GameManager>(); }

// The events are connected before the relay is checked, so they are in place even when the result
// is false. Call it once: a second call would add another pair of handlers, and one connection
// would then be announced twice.
bool ServerServicesBridge::attach(DedicatedServer* server) {
  if (NetworkManager* n = net()) {
    connections_.push_back(n->player_connected.connect([this](int id) { player_connected.emit(id); }));
    connections_.push_back(n->player_disconnected.connect([this](int id) { player_disconnected.emit(id); }));
  }
  ServerRpcClient* r = relay();
  if (!r) return false;
  r->dedicated_server.reset(server);
  return true;
}

bool ServerServicesBridge::has_relay() const { return relay() != nullptr; }

// The interface reserves 0 for success, so a missing network manager has to come back as an error
// code.
int ServerServicesBridge::host_server(int port) {
  NetworkManager* n = net();
  return n ? n->host_server(port) : vz::MultiplayerPeer::ERR_CANT_CREATE;
}

int ServerServicesBridge::get_bound_port() const {
  NetworkManager* n = net();
  return n ? n->get_bound_port() : 0;
}

void ServerServicesBridge::disconnect_from_server() {
  if (NetworkManager* n = net()) n->disconnect_from_server();
}

// Both the manager and its transport peer must exist. The test comes before the flush because
// without a transport there is nothing to send or close.
void ServerServicesBridge::drop_peer(int peer_id) {
  NetworkManager* n = net();
  if (!n || !n->peer) return;
  tree_.extension<vz::Multiplayer>().flush(peer_id);  // its last notices go out before the close
  n->peer->disconnect_peer(peer_id);
}

// Empty also when the manager itself is missing, although host_server() reports an error in that
// case.
std::string ServerServicesBridge::get_host_error_text() const {
  NetworkManager* n = net();
  return n ? n->host_error_text : std::string();
}

std::string ServerServicesBridge::get_peer_address(int peer_id) const {
  NetworkManager* n = net();
  return n && n->peer ? n->peer->get_peer_address(peer_id) : std::string();
}

// This switch and admit_peer() act on the tree's extension, so they do not depend on the network
// manager or the relay being present.
void ServerServicesBridge::set_admission_required(bool required) {
  tree_.extension<vz::Multiplayer>().set_admission_required(required);
}

void ServerServicesBridge::admit_peer(int peer_id) { tree_.extension<vz::Multiplayer>().admit_peer(peer_id); }

void ServerServicesBridge::send_request_auth(int peer_id) {
  if (auto* r = relay()) r->send_request_auth(peer_id);
}
void ServerServicesBridge::send_kick(int peer_id, const std::string& reason) {
  if (auto* r = relay()) r->send_kick(peer_id, reason);
}
// The same object is passed on without a copy, so the promise that it is unchanged after the call
// rests on the relay's method.
void ServerServicesBridge::send_game_state(int peer_id, vz::Variant& state) {
  if (auto* r = relay()) r->send_game_state(peer_id, state);
}
void ServerServicesBridge::send_player_joined(int peer_id, const std::string& username, int team) {
  if (auto* r = relay()) r->send_player_joined(peer_id, username, team);
}
void ServerServicesBridge::send_player_ship(int peer_id, int ship_id) {
  if (auto* r = relay()) r->send_player_ship(peer_id, ship_id);
}
void ServerServicesBridge::send_player_left(int peer_id, const std::string& username) {
  if (auto* r = relay()) r->send_player_left(peer_id, username);
}
void ServerServicesBridge::send_map_change(const std::string& mode, const std::string& map) {
  if (auto* r = relay()) r->send_map_change(mode, map);
}
void ServerServicesBridge::send_chat(const std::string& sender, const std::string& message) {
  if (auto* r = relay()) r->send_chat(sender, message);
}

void ServerServicesBridge::send_mode_state(const vz::Variant& state) {
  if (auto* r = relay()) r->send_mode_state(state);
}

void ServerServicesBridge::server_tick() {
  if (auto* n = net()) n->server_tick();
}
void ServerServicesBridge::process_player_input(int peer_id, const vz::Variant& input) {
  if (auto* n = net()) n->_process_player_input(peer_id, input);
}
void ServerServicesBridge::broadcast_player_death(int victim_id, int killer_id) {
  if (auto* n = net()) n->broadcast_player_death(victim_id, killer_id);
}
void ServerServicesBridge::broadcast_player_respawn(int peer_id, const glm::vec3& position) {
  if (auto* n = net()) n->broadcast_player_respawn(peer_id, position);
}

void ServerServicesBridge::set_current_arena(vz::Node* arena) {
  if (auto* g = games()) g->current_arena.reset(arena);
}
// Null without a game manager, so the caller must test the ship before using it; get_player_ship()
// follows the same rule.
BaseShip* ServerServicesBridge::spawn_player(int peer_id, int ship_id, int team, const glm::vec3& position) {
  auto* g = games();
  return g ? g->spawn_player(peer_id, ship_id, team, position) : nullptr;
}
void ServerServicesBridge::remove_player(int peer_id) {
  if (auto* g = games()) g->remove_player(peer_id);
}
BaseShip* ServerServicesBridge::get_player_ship(int peer_id) {
  auto* g = games();
  return g ? g->get_player(peer_id) : nullptr;
}

}  // namespace game
