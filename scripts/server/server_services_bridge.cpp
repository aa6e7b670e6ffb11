#include "scripts/server/server_services_bridge.h"

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/net/websocket_server_peer.h"

namespace game {

ServerServicesBridge::ServerServicesBridge(vz::SceneTree& tree) : tree_(tree) {}

ServerServicesBridge::~ServerServicesBridge() {
  for (auto& c : connections_) c.disconnect();
}

bool ServerServicesBridge::attach(DedicatedServer*) { return has_relay(); }

bool ServerServicesBridge::has_relay() const { return false; }

int ServerServicesBridge::host_server(int port) {
  auto peer = std::make_shared<vz::WebSocketServerPeer>();
  int err = peer->create_server(port, "*");
  if (err != vz::MultiplayerPeer::OK) return err;
  peer_ = peer;
  auto& mp = tree_.extension<vz::Multiplayer>();
  mp.set_multiplayer_peer(peer_);
  connections_.push_back(mp.peer_connected.connect([this](int id) { player_connected.emit(id); }));
  connections_.push_back(mp.peer_disconnected.connect([this](int id) { player_disconnected.emit(id); }));
  return 0;
}

int ServerServicesBridge::get_bound_port() const { return peer_ ? peer_->get_bound_port() : 0; }

void ServerServicesBridge::disconnect_from_server() {
  if (!peer_) return;
  if (auto* mp = tree_.find_extension<vz::Multiplayer>()) mp->set_multiplayer_peer(nullptr);
  peer_->close();
  peer_.reset();
}

void ServerServicesBridge::drop_peer(int peer_id) {
  if (peer_) peer_->disconnect_peer(peer_id);
}

void ServerServicesBridge::send_request_auth(int) {}
void ServerServicesBridge::send_kick(int, const std::string&) {}
void ServerServicesBridge::send_game_state(int, const vz::Variant&) {}
void ServerServicesBridge::send_player_joined(int, const std::string&, int) {}
void ServerServicesBridge::send_player_left(int, const std::string&) {}
void ServerServicesBridge::send_map_change(const std::string&, const std::string&) {}
void ServerServicesBridge::send_chat(const std::string&, const std::string&) {}
void ServerServicesBridge::server_tick() {}
void ServerServicesBridge::process_player_input(int, const vz::Variant&) {}
void ServerServicesBridge::broadcast_player_death(int, int) {}
void ServerServicesBridge::broadcast_player_respawn(int, const glm::vec3&) {}
void ServerServicesBridge::set_current_arena(vz::Node*) {}
BaseShip* ServerServicesBridge::spawn_player(int, int, int, const glm::vec3&) { return nullptr; }
void ServerServicesBridge::remove_player(int) {}
BaseShip* ServerServicesBridge::get_player_ship(int) { return nullptr; }

}  // namespace game
