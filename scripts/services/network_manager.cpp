/*
 * Runs the WebSocket link of a game on either end, as host or as joined client, and carries state,
 * input, shots, hits, deaths, respawns and chat across it. A client sends one input record after a
 * physics tick; the server packs its ships into a snapshot in server_tick, and the receiving
 * client corrects its own ship at once and buffers the snapshot to move the others slightly in the
 * past. Handlers must be registered in _ready before messages can arrive. Ships, scores and the
 * arena belong to GameManager, while authentication and rate checks sit behind the dedicated
 * server's hooks, both looked up through the tree at each use.
 */
#include "scripts/services/network_manager.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"
#include "engine/net/websocket_server_peer.h"
#include "engine/os/platform.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/main/log.h"
#include "scripts/services/dedicated_server_hooks.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/server_rpc_client.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

using vz::Multiplayer;
using vz::MultiplayerPeer;
using vz::Variant;

// Each word is also the last part of a scene path under scenes/projectiles/, so this list bounds
// which scenes a shot can load. A new weapon needs its word here as well as its scene.
const char* const WEAPON_WORDS[] = {"bullet", "bomb", "mine", "burst", "thor", "repel", "rocket"};

bool is_weapon_word(const std::string& w) {
  return std::any_of(std::begin(WEAPON_WORDS), std::end(WEAPON_WORDS), [&](const char* k) { return w == k; });
}

Variant vec_array(const glm::vec3& v) { return Variant::array({v.x, v.y, v.z}); }

// A checked ARG_VECTOR3 argument (an array or an {"x","y","z"} object).
// A number from the network that becomes a float of the world: finite as a
// double and as a float (1e161 is the one and not the other), and within
// reach of any arena.
bool in_reach(double d) { return std::isfinite(d) && std::fabs(d) <= NetworkManager::MAX_WORLD_COORDINATE; }

// All three components are checked before out is written, so a false return leaves the caller's
// vector as it was.
bool read_world_vec(const Variant& v, glm::vec3& out) {
  const double x = v.is_array() ? v[0].get<double>() : v["x"].get<double>();
  const double y = v.is_array() ? v[1].get<double>() : v["y"].get<double>();
  const double z = v.is_array() ? v[2].get<double>() : v["z"].get<double>();
  if (!in_reach(x) || !in_reach(y) || !in_reach(z)) return false;
  out = glm::vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  return true;
}

// Player ids in snapshots arrive as numbers or as numeric text.
bool read_player_key(const std::string& key, int& out) {
  // The longest 32-bit id, -2147483648, has 11 characters. The length limit also keeps the sum
  // below from overflowing a long long.
  if (key.empty() || key.size() > 11) return false;
  std::size_t i = key[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits and would otherwise read as 0.
  if (i == key.size()) return false;
  long long v = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    v = v * 10 + (key[i] - '0');
  }
  if (key[0] == '-') v = -v;
  // Length alone does not settle the range: 9999999999 has ten digits and passes the limit above,
  // but does not fit an int.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A missing or non-numeric field reads as 0, so callers can interpolate without testing each key.
double num(const Variant& rec, const char* key) {
  auto it = rec.find(key);
  return (it != rec.end() && it->is_number()) ? it->get<double>() : 0.0;
}

}  // namespace

NetworkManager::NetworkManager() : vz::Node(SERVICE_NAME) {}

NetworkManager::~NetworkManager() {
  if (peer) peer->close();
}

vz::Multiplayer* NetworkManager::_mp() const {
  return get_tree() ? &get_tree()->extension<vz::Multiplayer>() : nullptr;
}

GameManager* NetworkManager::_game_manager() const {
  return get_tree() ? get_tree()->service<GameManager>() : nullptr;
}

// Null outside the tree, without the relay service, or when the relay's dedicated_server does not
// implement the hooks. Callers take null to mean that nobody can vouch for a player.
DedicatedServerHooks* NetworkManager::_server_hooks() const {
  if (!get_tree()) return nullptr;
  auto* relay = get_tree()->service<ServerRpcClient>();
  return relay ? dynamic_cast<DedicatedServerHooks*>(relay->dedicated_server.get()) : nullptr;
}

// Receive stamps and render time both come from this clock, which is what makes them comparable in
// _interpolate_remote_ships.
double NetworkManager::_now() const { return get_tree() ? get_tree()->get_time() : 0.0; }

void NetworkManager::_ready() {
  _is_web = get_tree()->os().has_feature("web");
  vz::Multiplayer& mp = *_mp();
  // On a client, the server's own peer_connected and connected_to_server both lead to
  // _confirm_connection. Whichever comes first does the work.
  mp.peer_connected.connect(this, [this](int id) { _on_peer_connected(id); });
  mp.peer_disconnected.connect(this, [this](int id) { _on_peer_disconnected(id); });
  mp.connected_to_server.connect(this, [this] { _on_connected_to_server(); });
  mp.connection_failed.connect(this, [this] { _on_connection_failed(); });
  mp.server_disconnected.connect(this, [this] { _on_server_disconnected(); });
  // Connected only when nobody listens yet, so a line is not logged twice.
  if (!mp.log_message.has_connections())
    mp.log_message.connect(this, [this](const std::string& line) { log_warn(this, line); });
  // Input goes out after the ships have run their tick, so it carries this tick's controls.
  get_tree()->physics_frame_post.connect(this, [this](double) {
    // The server has no input record to send: it reads its ships directly.
    if (_is_connected && !is_server) _send_input_record();
  });
  _register_rpcs();
}

void NetworkManager::_register_rpcs() {
  vz::Multiplayer& mp = *_mp();
  using M = Multiplayer;
  const auto RELIABLE = MultiplayerPeer::TRANSFER_MODE_RELIABLE;
  const auto ORDERED = MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED;
  // Snapshots and input go unreliable and ordered: a lost one is replaced by the next tick's, and
  // a late one must not overwrite newer state. The event calls below are reliable because nothing
  // repeats them.
  mp.register_rpc(this, "sync_game_state", {M::RPC_MODE_AUTHORITY, ORDERED, {M::ARG_BINARY}},
                  [this](const Variant& a) { _on_sync_game_state(a); });
  // The player is identified by the link the record came in on, not by a field inside it, so a
  // record can steer only its sender's ship.
  mp.register_rpc(this, "send_player_input", {M::RPC_MODE_ANY_PEER, ORDERED, {M::ARG_DICTIONARY}},
                  [this](const Variant& a) { _on_player_input(_mp()->get_remote_sender_id(), a[0]); });
  // Shots come from the server only: a client fires through its input record.
  mp.register_rpc(this, "broadcast_weapon_fire",
                  {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_STRING, M::ARG_VECTOR3, M::ARG_VECTOR3}},
                  [this](const Variant& a) {
                    glm::vec3 at, dir;
                    if (!read_world_vec(a[2], at) || !read_world_vec(a[3], dir)) {
                      log_warn(this, "NetworkManager: dropped a shot placed out of reach");
                      return;
                    }
                    _place_projectile(a[0].get<int>(), a[1].get<std::string>(), at, dir);
                  });
  mp.register_rpc(this, "broadcast_player_hit", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_INT, M::ARG_NUMBER}},
                  [this](const Variant& a) {
                    GameManager* gm = _game_manager();
                    if (BaseShip* ship = gm ? gm->get_player(a[0].get<int>()) : nullptr)
                      ship->take_damage(a[2].get<float>(), a[1].get<int>());
                  });
  mp.register_rpc(this, "broadcast_player_death", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_INT}},
                  [this](const Variant& a) {
                    // The message carries victim then killer, while _on_player_destroyed takes
                    // killer then victim, hence the swapped indices.
                    if (GameManager* gm = _game_manager()) gm->_on_player_destroyed(a[1].get<int>(), a[0].get<int>());
                  });
  mp.register_rpc(this, "broadcast_player_respawn", {M::RPC_MODE_AUTHORITY, RELIABLE, {M::ARG_INT, M::ARG_VECTOR3}},
                  [this](const Variant& a) {
                    glm::vec3 at;
                    if (!read_world_vec(a[1], at)) {
                      log_warn(this, "NetworkManager: dropped a respawn out of reach");
                      return;
                    }
                    GameManager* gm = _game_manager();
                    if (BaseShip* ship = gm ? gm->get_player(a[0].get<int>()) : nullptr) ship->respawn(at);
                  });
  mp.register_rpc(this, "send_chat_message", {M::RPC_MODE_ANY_PEER, RELIABLE, {M::ARG_STRING, M::ARG_INT}, true},
                  [this](const Variant& a) {
                    _on_chat(_mp()->get_remote_sender_id(), a[0].get<std::string>(), a[1].get<int>());
                  });
}

// --- hosting and joining ------------------------------------------------------

int NetworkManager::host_server(int port) {
  auto server = std::make_shared<vz::WebSocketServerPeer>();
  // The new server must be listening before anything else changes. On failure the earlier peer,
  // the flags and the players stay as they were, and only host_error_text is updated.
  int err = server->create_server(port, bind_address);
  host_error_text = server->get_error_text();
  if (err != vz::MultiplayerPeer::OK) {
    get_tree()->os().push_error(fmt::format("Failed to create WebSocket server on port {}: {}", port,
                                            host_error_text.empty() ? std::to_string(err) : host_error_text));
    return err;
  }
  if (peer && peer != server) peer->close();
  peer = server;
  _mp()->set_multiplayer_peer(server);
  _reset_link_state();
  is_server = true;
  _is_connected = true;
  // The server's id in the multiplayer layer is 1, so clients get ids from 2 up;
  // broadcast_weapon_fire relies on this.
  local_peer_id = 1;
  // The bound port is logged, not the requested one, since the two differ when port 0 asks the
  // system to choose.
  log_info(this, fmt::format("WebSocket server started on port {}", server->get_bound_port()));
  return OK;
}

int NetworkManager::get_bound_port() const {
  auto* server = dynamic_cast<vz::WebSocketServerPeer*>(peer.get());
  return server ? server->get_bound_port() : 0;
}

// For the web build the port is ignored, and address serves only when the page host is empty.
std::string NetworkManager::connection_url(const std::string& address, int port, bool web, const std::string& page_host) {
  // The web build reaches game servers through the page's own host.
  if (web) return fmt::format("wss://{}/ws", page_host.empty() ? address : page_host);
  // An IPv6 address goes in brackets.
  bool v6 = address.find(':') != std::string::npos && !address.empty() && address.front() != '[';
  // An address that already starts with a bracket passes through as it is, since a second pair
  // would spoil the URL.
  return v6 ? fmt::format("ws://[{}]:{}", address, port) : fmt::format("ws://{}:{}", address, port);
}

// OK means that the attempt has started, not that the link is up: _is_connected stays false until
// _confirm_connection runs. A failed create_client returns before the earlier link is touched.
int NetworkManager::join_server(const std::string& address, int port) {
  const std::string url = connection_url(address, port, _is_web, get_tree()->os().web_host);
  log_info(this, "Connecting via WebSocket to: " + url);
  auto client = std::make_shared<vz::WebSocketClientPeer>();
  int err = client->create_client(url);
  if (err != vz::MultiplayerPeer::OK) {
    std::string line = fmt::format("Failed to connect to server: {}", err);
    log_error(this, line);
    get_tree()->os().push_error(line);
    return err;
  }
  // The earlier link ends before the new one takes its place.
  if (peer) peer->close();
  peer = client;
  _mp()->set_multiplayer_peer(client);
  _reset_link_state();
  is_server = false;
  _is_connected = false;
  local_peer_id = 0;
  log_info(this, fmt::format("Connecting to {}:{}", address, port));
  return OK;
}

// Clears what belongs to one connection. Encoders and decoder must go with it, because snapshots
// build on earlier frames and a new link shares none of them. The flags is_server and
// _is_connected and the local id are left to the caller, and last_input_sequence runs on across
// links.
void NetworkManager::_reset_link_state() {
  _confirmed = false;
  connected_players.clear();
  state_buffer.clear();
  _encoders.clear();
  _decoder.reset();
  current_ping_ms = 0;
  _ping_timer = 0.0;
}

void NetworkManager::disconnect_from_server() {
  if (peer) {
    // The member is emptied before close, so a handler that runs during the close finds no peer.
    // The local copy keeps the object alive until then.
    auto old = peer;
    peer.reset();
    // The multiplayer layer is cleared only if it still holds this peer; one installed by someone
    // else stays.
    if (vz::Multiplayer* mp = _mp(); mp && mp->get_multiplayer_peer() == old) mp->set_multiplayer_peer(nullptr);
    old->close();
  }
  _reset_link_state();
  _is_connected = false;
  // Emitted even when there was no peer, so listeners must cope with a disconnect that ended
  // nothing.
  disconnected_from_server.emit();
}

void NetworkManager::_confirm_connection() {
  if (_confirmed) return;  // once per connection
  _confirmed = true;
  log_info(this, "Connected to server");
  log_info(this, "NetworkManager: Connected to server! Emitting connected_to_server signal");
  _is_connected = true;
  // Set before the signal below goes out, so listeners can already read the id the server
  // assigned.
  local_peer_id = peer ? peer->get_unique_id() : 0;
  log_info(this, fmt::format("NetworkManager: Local peer ID: {}", local_peer_id));
  _ping_timer = 0.0;
  connected_to_server.emit();
  log_info(this, "NetworkManager: connected_to_server signal emitted");
}

void NetworkManager::_on_peer_connected(int id) {
  log_info(this, fmt::format("Peer connected: {}", id));
  log_info(this, fmt::format("NetworkManager: Peer connected: {}", id));
  // Milliseconds of tree time: 12.3456 s is stored as 12346.
  connected_players[id] = Variant{{"connected_at", static_cast<long long>(std::llround(_now() * 1000.0))}};
  // A new peer has taken no frame yet, so its encoder must start without a baseline, even if the
  // id was used before.
  if (is_server) _encoders[id].reset();
  player_connected.emit(id);
  // For the server's id, player_connected has already been emitted at this point, so listeners
  // hear of the peer before they hear that the connection stands.
  if (!is_server && id == server_peer_id && !_confirmed) {
    log_info(this, "NetworkManager: WebSocket client detected server connection, triggering connected_to_server");
    _confirm_connection();
  }
}

void NetworkManager::_on_peer_disconnected(int id) {
  log_info(this, fmt::format("Peer disconnected: {}", id));
  log_info(this, fmt::format("NetworkManager: Peer disconnected: {}", id));
  // Both entries go before the signal, so a listener that walks connected_players no longer meets
  // the departed peer.
  connected_players.erase(id);
  _encoders.erase(id);
  player_disconnected.emit(id);
}

void NetworkManager::_on_connected_to_server() { _confirm_connection(); }

void NetworkManager::_on_connection_failed() {
  log_info(this, "Connection failed");
  _is_connected = false;
  connection_failed.emit();
}

// The peer object and the buffered snapshots remain until the next join, host or disconnect.
// Clearing _is_connected is enough to stop interpolation and input, and clearing _confirmed lets a
// later connection be announced again.
void NetworkManager::_on_server_disconnected() {
  log_info(this, "Server disconnected");
  _is_connected = false;
  _confirmed = false;
  connected_players.clear();
  disconnected_from_server.emit();
}

// --- per frame and per tick ---------------------------------------------------

void NetworkManager::_process(double delta) {
  if (!_is_connected || is_server) return;
  _interpolate_remote_ships();
  _update_ping(delta);
}

void NetworkManager::_update_ping(double delta) {
  _ping_timer += delta;
  // The small tolerance absorbs rounding in the summed deltas: ten steps of 0.1 add up to just
  // under 1.0 and would otherwise miss a one-second interval by a frame.
  if (_ping_timer + 1e-9 < PING_UPDATE_INTERVAL) return;
  _ping_timer = 0.0;
  int rtt = peer ? peer->get_peer_rtt_ms(server_peer_id) : -1;
  // A negative reading means no measurement, and the last known ping stays on display.
  if (rtt >= 0) current_ping_ms = rtt;
}

void NetworkManager::_send_input_record() {
  if (!peer || peer->get_connection_status() != vz::MultiplayerPeer::CONNECTION_CONNECTED) return;
  GameManager* gm = _game_manager();
  BaseShip* ship = gm ? gm->get_local_player() : nullptr;
  if (!ship) return;
  // Counted, and the fire flags taken, only after the checks above: a tick that cannot send uses
  // up neither a number nor a shot.
  ++last_input_sequence;
  BaseShip::FireFlags fire = ship->consume_fire_flags();
  Variant record{{"seq", last_input_sequence},
                 {"time", static_cast<long long>(std::llround(_now() * 1000.0))},
                 {"thrust", ship->input_thrust},
                 {"rotation", ship->input_rotation},
                 {"fire_bullet", fire.bullet},
                 {"fire_bomb", fire.bomb}};
  _mp()->rpc(server_peer_id, SERVICE_NAME, "send_player_input", Variant::array({record}));
}

void NetworkManager::_on_player_input(int sender, const Variant& record) {
  if (!is_server) return;
  // Checked (authentication, rate) by the dedicated server; dropped without one.
  if (DedicatedServerHooks* hooks = _server_hooks()) hooks->_handle_player_input(sender, record);
}

// Maps any value to the range -1 to 1: 3.5 gives 1, while text, NaN and infinity give 0. The
// finite test comes first because clamp would pass NaN through.
float NetworkManager::sanitize_control(const Variant& value) {
  if (!value.is_number()) return 0.0f;
  double v = value.get<double>();
  if (!std::isfinite(v)) return 0.0f;
  return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

// Applies one record to the sender's ship on the server. A missing or mistyped field counts as
// neutral, so a record without thrust stops the thrust and does not keep the old value.
void NetworkManager::_process_player_input(int peer_id, const Variant& input_data) {
  GameManager* gm = _game_manager();
  BaseShip* ship = gm ? gm->get_player(peer_id) : nullptr;
  if (!ship || !input_data.is_object()) return;
  auto flag = [&](const char* key) {
    auto it = input_data.find(key);
    // Only a real boolean fires; the number 1 or the text true does not.
    return it != input_data.end() && it->is_boolean() && it->get<bool>();
  };
  auto field = [&](const char* key) {
    auto it = input_data.find(key);
    return it == input_data.end() ? 0.0f : sanitize_control(*it);
  };
  const float thrust = field("thrust");
  const float rotation = field("rotation");
  const bool fire_bullet = flag("fire_bullet");
  const bool fire_bomb = flag("fire_bomb");
  // The server's copy leaves its station on the pilot's first active record.
  if (ship->is_docked && (thrust != 0.0f || rotation != 0.0f || fire_bullet || fire_bomb)) {
    ship->launch_from_dock();
  }
  ship->input_thrust = thrust;
  ship->input_rotation = rotation;
  if (fire_bullet) ship->fire_bullet();
  if (fire_bomb) ship->fire_bomb();
}

// Sends the current state to every peer, encoding once per group of links with the same baseline.
// Without a GameManager an empty snapshot still goes out.
void NetworkManager::server_tick() {
  if (!is_server || !peer) return;
  GameManager* gm = _game_manager();
  SnapshotCodec::Snapshot snap;
  snap.server_time = vz::Platform::get_ticks_sec();
  if (gm) {
    snap.match_time = gm->match_time;
    for (auto& [team, score] : gm->team_scores) snap.scores.emplace_back(team, score);
    for (auto& [id, ship] : gm->get_player_ships()) {
      if (!ship->physics || !ship->energy) continue;  // never entered a world
      SnapshotCodec::ShipState s;
      s.player_id = id;
      glm::vec3 p = ship->get_global_position();
      s.x = p.x;
      s.y = p.y;
      s.z = p.z;
      s.rot = ship->physics->rotation_angle;
      s.vel_x = ship->physics->velocity.x;
      // Only x and z of the velocity travel; the receiving side leaves its y component alone.
      s.vel_z = ship->physics->velocity.z;
      s.energy = ship->energy->current_energy;
      s.alive = ship->is_alive;
      s.cloak = ship->is_cloaked;
      snap.players.push_back(s);
    }
  }
  vz::Multiplayer& mp = *_mp();
  const SnapshotCodec::Prepared prepared = SnapshotCodec::prepare(snap);
  // Every link numbers its frames by this count, so links with one baseline
  // (nearly all of them, once they have taken a frame) share one encoded
  // frame and one call frame.
  ++_snapshot_seq;
  std::map<SnapshotCodec::BaselineId, std::vector<int>> by_baseline;
  // The index operator creates an encoder for a peer that has none yet. If peers 2 and 3 took the
  // last frame and peer 4 has just joined, this makes two groups, and so two encodings for three
  // links.
  for (int id : peer->get_peer_ids()) by_baseline[_encoders[id].baseline_id()].push_back(id);
  std::vector<int> accepted;
  for (auto& [baseline, ids] : by_baseline) {
    SnapshotCodec& first = _encoders[ids.front()];
    first.set_next_sequence(_snapshot_seq);
    std::string bytes = first.encode(prepared);
    // The first encoder already holds the new frame as pending, so copying starts at 1. Sharing is
    // valid only because the whole group has one baseline.
    for (std::size_t k = 1; k < ids.size(); ++k) _encoders[ids[k]].adopt_pending(first);
    Variant blob = Variant::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The list is reused between groups, and a leftover id would commit a frame for a link that
    // was not sent it.
    accepted.clear();
    mp.rpc(ids, SERVICE_NAME, "sync_game_state", Variant::array({std::move(blob)}), &accepted);
    // A frame the transport refused is not a baseline: the next one is built on the last that went out.
    for (int id : accepted) _encoders[id].commit();
  }
}

void NetworkManager::_on_sync_game_state(const Variant& args) {
  const auto& bin = args[0].get_binary();
  SnapshotCodec::Snapshot snap;
  if (!_decoder.decode(std::string_view(reinterpret_cast<const char*>(bin.data()), bin.size()), snap)) {
    log_warn(this, "NetworkManager: dropped a state snapshot that does not decode");
    return;
  }
  // Everything is checked before anything is applied, and one bad ship discards the whole
  // snapshot. The buffer therefore holds only positions that interpolation can use unchecked.
  for (const auto& p : snap.players) {
    if (!in_reach(p.x) || !in_reach(p.y) || !in_reach(p.z) || !in_reach(p.rot) || !in_reach(p.vel_x) ||
        !in_reach(p.vel_z) || !in_reach(p.energy)) {
      log_warn(this, "NetworkManager: dropped a state snapshot with a ship out of reach");
      return;
    }
  }
  // The local ship is corrected straight from the newest snapshot, because interpolation skips it.
  _reconcile_local_ship(snap);
  Variant v = SnapshotCodec::to_variant(snap);
  // Stamped with local arrival time. Interpolation uses this and not the server's time, so the two
  // clocks need not agree.
  v["client_receive_time"] = _now();
  state_buffer.push_back(std::move(v));
  while (state_buffer.size() > MAX_BUFFERED_SNAPSHOTS) state_buffer.pop_front();
  // The snapshot was moved into the buffer, so the signal passes the stored copy.
  game_state_received.emit(state_buffer.back());
}

void NetworkManager::_reconcile_local_ship(const SnapshotCodec::Snapshot& snap) {
  // Every peer builds its own arena, so the local ship can start at another
  // station than its server copy, and the other pilots see the server's. A
  // gap wider than the link's lag explains means the two disagree: the local
  // ship goes where the server has it. A docked ship keeps its slot.
  GameManager* gm = _game_manager();
  BaseShip* ship = gm ? gm->get_local_player() : nullptr;
  if (!ship || !ship->physics || ship->is_docked || !ship->is_alive) return;
  auto it = std::find_if(snap.players.begin(), snap.players.end(),
                         [&](const SnapshotCodec::ShipState& s) { return s.player_id == gm->local_player_id; });
  // With no living copy on the server there is nothing to follow; deaths and respawns come by
  // their own messages.
  if (it == snap.players.end() || !it->alive) return;
  // Energy is settled before the position test and independently of it. With 900 here and 700 on
  // the server the gap is 200, and if that exceeds the margin the pool loses 200; a gap of -200
  // heals by 200.
  if (EnergySystem* pool = ship->energy.get()) {
    const float server_energy = static_cast<float>(it->energy);
    const float gap = pool->current_energy - server_energy;
    if (gap > ENERGY_RECONCILE_MARGIN) pool->take_damage(gap);
    else if (-gap > ENERGY_RECONCILE_MARGIN) pool->heal(-gap);
  }
  const glm::vec3 server_pos(static_cast<float>(it->x), static_cast<float>(it->y), static_cast<float>(it->z));
  // The tolerance grows with speed, since a fast ship is further ahead of a late snapshot. With a
  // margin of 5 and a lag of 0.5 s, a ship at speed 20 could be 15 units off before it is moved.
  const float allowed = RECONCILE_MARGIN + ship->physics->get_speed() * RECONCILE_LAG_SECONDS;
  // Written as a negated comparison so that a NaN distance also returns and leaves the ship where
  // it is.
  if (!(glm::length(server_pos - ship->get_global_position()) > allowed)) return;
  ship->set_global_position(server_pos);
  const float heading = ShipPhysics::wrap_angle(static_cast<float>(it->rot));
  ship->physics->rotation_angle = heading;
  // The node turns the opposite way to the physics heading: 0.5 there is -0.5 here. Both must be
  // written together, or the hull would point away from its course.
  ship->rotation.y = -heading;
  ship->physics->velocity.x = static_cast<float>(it->vel_x);
  ship->physics->velocity.z = static_cast<float>(it->vel_z);
}

void NetworkManager::_interpolate_remote_ships() {
  if (state_buffer.size() < 2) return;
  GameManager* gm = _game_manager();
  if (!gm) return;
  // Showing the others slightly late usually leaves a snapshot on either side of the moment drawn.
  // With a delay of 0.1 at time 10.00 the moment is 9.90; between snapshots received at 9.88 and
  // 9.93 that gives t = 0.4.
  const double render_time = _now() - INTERPOLATION_DELAY;
  const Variant* a = nullptr;
  const Variant* b = nullptr;
  for (std::size_t i = 0; i + 1 < state_buffer.size(); ++i) {
    double ta = num(state_buffer[i], "client_receive_time");
    double tb = num(state_buffer[i + 1], "client_receive_time");
    if (ta <= render_time && tb >= render_time) {
      a = &state_buffer[i];
      b = &state_buffer[i + 1];
      break;
    }
  }
  // No pair spans the moment, as when snapshots stop coming. Ships then stay where they were last
  // placed; nothing is extrapolated.
  if (!a) return;
  const double ta = num(*a, "client_receive_time");
  const double tb = num(*b, "client_receive_time");
  // Two snapshots handled in the same frame can carry equal stamps, which would divide by zero.
  double t = tb == ta ? 0.0 : (render_time - ta) / (tb - ta);
  t = std::clamp(t, 0.0, 1.0);
  const Variant& pa = (*a)["players"];
  const Variant& pb = (*b)["players"];
  if (!pa.is_object() || !pb.is_object()) return;
  for (auto it = pb.begin(); it != pb.end(); ++it) {
    int id = 0;
    if (!read_player_key(it.key(), id) || id == local_peer_id) continue;
    BaseShip* ship = gm->get_player(id);
    if (!ship) continue;
    auto ia = pa.find(it.key());
    // A ship present only in the newer snapshot has no start point yet and waits for a later pair.
    if (ia == pa.end()) continue;
    const Variant& ra = *ia;
    const Variant& rb = it.value();
    auto lerp = [&](const char* k) { return num(ra, k) + (num(rb, k) - num(ra, k)) * t; };
    ship->set_global_position(glm::vec3(lerp("x"), lerp("y"), lerp("z")));
    const double ra_rot = num(ra, "rot");
    // From 3.0 to -3.0 the plain difference is -6.0, nearly a full turn back; the remainder is
    // about 0.283, so halfway the heading is about 3.14.
    double diff = std::remainder(num(rb, "rot") - ra_rot, 2.0 * M_PI);  // the short way round
    float heading = ShipPhysics::wrap_angle(static_cast<float>(ra_rot + diff * t));
    if (ship->physics) ship->physics->rotation_angle = heading;
    ship->rotation.y = -heading;
  }
}

// --- weapon fire, hits, deaths, respawns ------------------------------------------

void NetworkManager::broadcast_weapon_fire(int player_id, const std::string& weapon_type, const glm::vec3& position,
                                           const glm::vec3& direction) {
  // The shot is placed locally on whichever side calls this; only the server goes on to announce
  // it.
  _place_projectile(player_id, weapon_type, position, direction);
  if (!is_server || !peer || !is_weapon_word(weapon_type)) return;
  // Everyone but the shooter, who placed the shot already.
  int target = Multiplayer::TARGET_ALL;
  // A negative target means everyone except that id, so shooter 7 gives -7. Ids below 2 are not
  // clients, and a shooter who is no longer connected needs no exception.
  if (player_id >= 2 && peer->has_peer(player_id)) target = -player_id;
  _mp()->rpc(target, SERVICE_NAME, "broadcast_weapon_fire",
             Variant::array({player_id, weapon_type, vec_array(position), vec_array(direction)}));
}

void NetworkManager::_place_projectile(int player_id, const std::string& weapon_type, const glm::vec3& position,
                                       const glm::vec3& direction) {
  // Checked here too, because a word from the network arrives without passing through
  // broadcast_weapon_fire, and it becomes part of a path below.
  if (!is_weapon_word(weapon_type)) return;
  GameManager* gm = _game_manager();
  vz::Node* arena = gm ? gm->current_arena.get() : nullptr;
  if (!arena) return;
  const std::string path = "scenes/projectiles/" + weapon_type;
  auto node = get_tree()->scenes().instantiate(path);
  if (!node) {
    // insert reports true only the first time, so a missing scene is logged once per weapon and
    // not once per shot.
    if (_missing_projectile_scenes.insert(weapon_type).second)
      log_warn(this, "NetworkManager: no projectile scene " + path + "; shots of this kind are not placed");
    return;
  }
  if (auto* n3 = dynamic_cast<vz::Node3D*>(node.get())) {
    // The position arrives in world space, but a child's position is relative to its arena. With
    // the arena moved to x = 10, a shot at world x = 12 gets local x = 2.
    glm::vec3 local = position;
    if (auto* a3 = dynamic_cast<vz::Node3D*>(arena))
      local = glm::vec3(glm::inverse(a3->get_global_transform()) * glm::vec4(position, 1.0f));
    n3->position = local;
  }
  if (auto* t = dynamic_cast<PropertyTarget*>(node.get())) {
    // Properties are set before add_child, so the projectile has its direction, owner and level
    // when it enters the tree.
    t->set_property("direction", Variant{{"x", direction.x}, {"y", direction.y}, {"z", direction.z}});
    t->set_property("owner_id", player_id);
    // Level and team come from the shooter's ship.
    if (BaseShip* owner = gm->get_player(player_id)) {
      if (weapon_type == "bullet") t->set_property("level", owner->bullet_level);
      if (weapon_type == "bomb") t->set_property("level", owner->bomb_level);
      // A mine names its side "team", the other weapons "owner_team". The else belongs to this
      // test alone, so bullets and bombs get both a level and a side. Without a registered shooter
      // these keep the scene's values.
      if (weapon_type == "mine") t->set_property("team", owner->team);
      else t->set_property("owner_team", owner->team);
    }
  }
  arena->add_child(std::move(node));
}

// Only announces the hit; receivers apply the damage to their own copy of the victim. A non-finite
// amount is not sent.
void NetworkManager::broadcast_player_hit(int victim_id, int attacker_id, double damage) {
  if (!is_server || !peer || !std::isfinite(damage)) return;
  _mp()->rpc(Multiplayer::TARGET_ALL, SERVICE_NAME, "broadcast_player_hit", Variant::array({victim_id, attacker_id, damage}));
}

void NetworkManager::broadcast_player_death(int victim_id, int killer_id) {
  if (!is_server || !peer) return;
  _mp()->rpc(Multiplayer::TARGET_ALL, SERVICE_NAME, "broadcast_player_death", Variant::array({victim_id, killer_id}));
}

void NetworkManager::broadcast_player_respawn(int player_id, const glm::vec3& position) {
  if (!is_server || !peer) return;
  _mp()->rpc(Multiplayer::TARGET_ALL, SERVICE_NAME, "broadcast_player_respawn",
             Variant::array({player_id, vec_array(position)}));
}

// --- chat -----------------------------------------------------------------------

std::string NetworkManager::sanitize_chat(const std::string& text) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < MAX_CHAT_LENGTH;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: C3 shifted right by 5 is 6, so it starts a two-byte
    // character. A byte that fits no pattern counts as one.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is dropped; this test also keeps the look at the
    // second byte below within bounds.
    if (i + len > text.size()) break;
    bool control = len == 1 && (c < 0x20 || c == 0x7F);
    // C1 controls (U+0080 to U+009F) are two bytes: C2 80 to C2 9F.
    if (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) control = true;
    if (!control) {
      out.append(text, i, len);
      ++chars;
    }
    i += len;
  }
  return out;
}

std::optional<std::string> NetworkManager::accept_chat_line(const std::string& text) {
  // Cleaned first and tested afterwards, so a line made only of control characters and spaces
  // counts as blank.
  std::string line = sanitize_chat(text);
  if (line.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  return line;
}

void NetworkManager::send_chat_message(const std::string& message, int channel) {
  if (is_server) {
    // Sender 0 stands for the server itself and skips the authentication and rate checks in
    // _on_chat.
    _on_chat(0, message, channel);
    return;
  }
  if (!peer) return;
  // A client shows nothing at this point; lines reach its listeners when they arrive from the
  // server.
  _mp()->rpc(server_peer_id, SERVICE_NAME, "send_chat_message", Variant::array({message, channel}));
}

void NetworkManager::send_clan_chat(const std::string& message) { send_chat_message(message, CLAN); }

void NetworkManager::_on_chat(int sender, const std::string& message, int channel) {
  if (!is_server) {
    // A client takes lines from the server only.
    if (sender != server_peer_id) return;
    chat_message_received.emit(sender, sanitize_chat(message), channel);
    return;
  }
  std::optional<std::string> accepted = accept_chat_line(message);
  if (!accepted) return;  // blank once control characters are gone
  const std::string& text = *accepted;
  std::string username = "Server";
  int team = 0;
  if (sender != 0) {
    DedicatedServerHooks* hooks = _server_hooks();
    auto who = hooks ? hooks->_get_authenticated_player(sender) : std::nullopt;
    if (!who) return;  // no chat before authentication
    // hooks cannot be null here, since without hooks who is empty and the line above has returned.
    if (!hooks->_allow_chat(sender)) return;
    username = who->username;
    team = who->team;
  }
  // Listeners on the server get each accepted line, whatever its channel and even without a relay
  // service.
  chat_message_received.emit(sender, text, channel);
  auto* relay = get_tree()->service<ServerRpcClient>();
  if (!relay) return;
  if (channel == PUBLIC) {
    relay->send_chat(username, text);
  } else if (channel == TEAM && sender != 0) {
    DedicatedServerHooks* hooks = _server_hooks();
    if (team == 0) {
      relay->send_chat_to(sender, username, text);  // no known team: the writer alone
      return;
    }
    // The writer is in this list too and gets the line back like the rest of the team. Peers that
    // have not authenticated are passed over.
    for (auto& [id, record] : connected_players) {
      auto p = hooks ? hooks->_get_authenticated_player(id) : std::nullopt;
      if (p && p->team == team) relay->send_chat_to(id, username, text);
    }
  }
  // CLAN and PRIVATE are not forwarded.
}

}  // namespace game
