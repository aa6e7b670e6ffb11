/*
 * Runs a game session on this side: loads the arena, spawns and tracks ships, keeps score and
 * clock, and returns to the menu. start_game brings in the arena and defers the local spawn to a
 * later frame, where ships come from the stored server state or, without one, from the pilot's own
 * choice. In a server match the clock and scores are copied from the mode view; otherwise
 * exploration_mode is on and no clock runs here. Relay signals feed the player records and the
 * ship registry. Death and kick notices run on timers, and a generation counter makes outdated
 * ones do nothing.
 */
#include "scripts/services/game_manager.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/os/platform.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "resources/galaxy_data/galaxy_data.h"
#include "resources/ships/ship_data.h"
#include "scripts/game/arena_services.h"
#include "scripts/main/log.h"
#include "scripts/game_modes/base_game_mode.h"
#include "scripts/game_modes/mode_factory.h"
#include "scripts/services/api_client.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_rpc_client.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/message_overlay.h"

namespace game {

namespace {

using vz::Variant;

// Map names come from the server; only plain names reach a scene path.
bool is_plain_map_name(const std::string& name) {
  // Slashes and dots are outside the accepted set, so a name cannot step out of the arena scene
  // prefix.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Parses a player id from an object key. Ten digits fit easily in a long long, so the range test
// can wait until the end: "2147483647" passes and "2147483648" is refused. Signs and spaces are
// refused too.
bool read_id_key(const std::string& key, int& out) {
  if (key.empty() || key.size() > 10) return false;
  long long v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Accepts any JSON number and cuts the fraction, so 3.9 gives 3.
int int_or(const Variant& rec, const char* key, int fallback) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number()) return fallback;
  double d = it->get<double>();
  // The range is tested before the cast, because converting a double that int cannot hold is
  // undefined behaviour.
  if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX) return fallback;
  return static_cast<int>(d);
}

std::string names_of_children(vz::Node* root) {
  std::string out = "[";
  bool first = true;
  for (vz::Node* c : root->get_children()) {
    out += (first ? "" : ", ") + c->get_name();
    first = false;
  }
  return out + "]";
}

}  // namespace

// The reference is bound to a new heap value and the box then receives its address, so both mean
// the same record. The reference has to be initialised first.
GameManager::GameManager()
    : vz::Node(SERVICE_NAME), _pending_game_state(*new Variant()), _pending_box(&_pending_game_state) {}

GameManager::~GameManager() = default;

bool GameManager::_is_headless() const { return get_tree() && get_tree()->os().has_feature("dedicated_server"); }

// A headless server does not listen to the relay signals, as it is the side that produces this
// state. The connection signal is hooked up in both cases when the network service exists.
void GameManager::_ready() {
  vz::Node* root = get_tree()->get_root();
  if (!_is_headless()) {
    if (auto* relay = dynamic_cast<ServerRpcClient*>(root->get_node(ServerRpcClient::SERVICE_NAME))) {
      relay->game_state_received.connect(this, [this](const Variant& s) { _on_game_state_received(s); });
      relay->kicked.connect(this, [this](const std::string& r) { _on_server_kicked(r); });
      relay->player_joined.connect(this, [this](int id, const std::string& name, int team) {
        _on_player_joined(id, name, team);
      });
      relay->player_ship.connect(this, [this](int id, int ship) { _on_player_ship(id, ship); });
      relay->player_left.connect(this, [this](int id, const std::string&) { _on_player_left(id); });
      relay->map_changed.connect(this, [this](const std::string& mode, const std::string& map) {
        _on_map_changed(mode, map);
      });
      relay->mode_state_received.connect(this, [this](const Variant& s) {
        // The view is looked up on arrival, so a mode state that comes while no arena is loaded is
        // dropped.
        if (BaseGameMode* view = find_mode_view(current_arena.get())) view->apply_sync_state(s);
      });
    }
  }
  if (auto* net = dynamic_cast<NetworkManager*>(root->get_node(NetworkManager::SERVICE_NAME)))
    net->connected_to_server.connect(this, [this] { _on_connected_to_server(); });
}

void GameManager::_process(double delta) {
  // The spawn waits for a frame after the one in which start_game ran. The flag is cleared first,
  // so the spawn runs once and anything it triggers can set a new one.
  if (_local_spawn_pending && get_tree()->get_frame() > _local_spawn_frame) {
    _local_spawn_pending = false;
    _run_local_spawn();
  }
  if (current_state != PLAYING) return;
  // The server keeps a server match's clock and ends it; a client that
  // ended it too would report results of its own.
  if (_server_match) {
    // Copies the server's clock instead of adding delta, and never calls end_match from here.
    _follow_server_clock();
  } else if (!exploration_mode) {
    match_time += delta;
    if (match_time >= match_duration) end_match();
  }
}

// Keeps the two flags opposite; changing one without the other would mix up the clock and death
// rules that read them.
void GameManager::_set_server_match(bool on) {
  _server_match = on;
  exploration_mode = !on;
}

// Without a mode view there is nothing to copy, and the last scores and times stay.
void GameManager::_follow_server_clock() {
  BaseGameMode* view = _mode_view.get();
  if (!view) return;
  team_scores[1] = view->get_score(1);
  team_scores[2] = view->get_score(2);
  // The HUD shows duration minus elapsed: the server's time left, whatever
  // match length the server was configured with.
  const double left = view->time_remaining;
  // The duration only ever grows to fit the time left. With 600 stored and 900 left it becomes 900
  // and elapsed is 0; when 880 is left, elapsed is 20.
  if (!std::isfinite(match_duration) || match_duration < left) match_duration = left;
  match_time = match_duration - left;
}

// --- starting and leaving ---------------------------------------------------------

void GameManager::enter_galaxy(std::shared_ptr<GalaxyData> galaxy) {
  log_info(this, "GameManager: Entering galaxy: " + (galaxy ? galaxy->galaxy_name : std::string("unknown")));
  // A mode or map set earlier, for example by a map change, is kept; the defaults fill in only
  // what is empty.
  std::string mode = current_mode.empty() ? "deathmatch" : current_mode;
  std::string map = current_map.empty() ? "arena_01" : current_map;
  log_info(this, fmt::format("GameManager: Starting game with mode={}, map={}", mode, map));
  start_game(mode, map);
}

// An unknown mode gives no value, and start_game then keeps the duration it already had.
std::optional<double> GameManager::match_length_for(const std::string& mode) {
  if (mode == "ctf") return 900.0;
  if (mode == "deathmatch") return 600.0;
  if (mode == "turf") return 720.0;
  if (mode == "running") return 300.0;
  return std::nullopt;
}

// Replaces whatever is running with a new game. The order matters: the old arena goes before the
// new one is stored, the mode view is added before stored mode state is applied, and PLAYING is
// set before match_started is emitted.
void GameManager::start_game(const std::string& mode, const std::string& map) {
  log_info(this, fmt::format("GameManager: start_game called with mode={}, map={}", mode, map));
  current_mode = mode;
  current_map = map;
  // A server's state is stale once its link is gone (a pilot who backed out
  // of the lobby): this game is then the pilot's own.
  if (_server_match) {
    auto* net = get_tree()->service<NetworkManager>();
    // The server match flag survives only on a connected client; with no link, or when this side
    // is itself the server, it is cleared.
    if (!net || !net->is_connected() || net->is_server) _set_server_match(false);
  }
  change_state(LOADING);
  // A game already running ends with its arena and ships.
  if (current_arena) _free_arena();
  const std::string path = ARENA_SCENE_PREFIX + map;
  log_info(this, "GameManager: Loading arena from: " + path);
  vz::Node* root = get_tree()->get_root();
  // A refused name and a failed load both give null. The game still goes on to PLAYING, and ships
  // are then held in _unplaced_ships.
  std::unique_ptr<vz::Node> arena = is_plain_map_name(map) ? get_tree()->scenes().instantiate(path) : nullptr;
  if (arena) {
    log_info(this, "GameManager: Arena scene loaded, instantiating...");
    // Recorded before the move below, which empties the unique pointer.
    current_arena = arena.get();
    log_info(this, "GameManager: Adding arena to scene tree");
    vz::Node* added = root->add_child(std::move(arena));
    log_info(this, "GameManager: Arena added to scene tree");
    // The server's rules run on the server; this copy shows its flags and zones.
    if (!_is_headless()) {
      _mode_view = add_mode_view(added, mode);
      // A full state may have arrived before the arena existed; its mode part is applied now so
      // the view does not start blank.
      if (BaseGameMode* view = _mode_view.get(); view && _pending_game_state.is_object())
        if (auto it = _pending_game_state.find("mode_state"); it != _pending_game_state.end())
          view->apply_sync_state(*it);
    }
  } else {
    log_error(this, "GameManager: Failed to load arena scene!");
  }
  log_info(this, "GameManager: Removing UI scenes...");
  log_info(this, "GameManager: Root children: " + names_of_children(root));
  // The menu is expected directly under the root as Main. If it is not there, the loop below
  // removes the root's UI controls instead and passes over the arena and nodes already marked for
  // deletion.
  if (vz::Node* main = root->find_child("Main", false)) {
    log_info(this, "GameManager: Found Main at /root/Main, removing...");
    main->queue_free();
  } else {
    log_info(this, "GameManager: Main not found at /root/Main");
    for (vz::Node* c : root->get_children()) {
      if (c == current_arena.get() || !dynamic_cast<vz::Control*>(c) || c->is_queued_for_deletion()) continue;
      log_info(this, "GameManager: Removing UI: " + c->get_name());
      c->queue_free();
    }
  }
  log_info(this, "GameManager: Initializing game mode: " + mode);
  if (auto len = match_length_for(mode)) match_duration = *len;
  change_state(PLAYING);
  log_info(this, "GameManager: Game state changed to PLAYING, emitting match_started");
  match_started.emit(mode, map);
  if (!_is_headless()) {
    _local_spawn_pending = true;
    // Storing the frame number lets _process tell a later frame from this one.
    _local_spawn_frame = get_tree()->get_frame();
  }
}

void GameManager::_free_arena() {
  if (vz::Node* arena = current_arena.get()) {
    // Out of the tree now (its ships leave the groups at once), freed at the end of the frame.
    if (vz::Node* parent = arena->get_parent()) {
      // remove_child hands over ownership, and the tree keeps the node until the frame ends, so
      // code still running inside the arena or its ships does not lose them midway.
      get_tree()->free_at_frame_end(parent->remove_child(arena));
    }
  }
  // The registry, the signal links and the unplaced ships go together with the arena. Player
  // records and scores stay, so a map change can spawn the same pilots again.
  current_arena.reset();
  _links.clear();
  players.clear();
  _unplaced_ships.clear();
}

// Ends the session without touching the network link. Unlike _free_arena alone, it also clears
// player records, scores and time.
void GameManager::leave_game() {
  if (_server_match) _set_server_match(false);
  _sequence_kind = SEQUENCE_NONE;
  ++_sequence_generation;  // cancels a running death or kick sequence
  _local_spawn_pending = false;
  _remove_overlays();
  _free_arena();
  player_data.clear();
  team_scores = {{1, 0}, {2, 0}};
  match_time = 0.0;
  change_state(MENU);
}

void GameManager::change_state(GameState new_state) {
  current_state = new_state;
  game_state_changed.emit(new_state);
}

// The state changes first, which stops _process from ending the match again on the next frame.
void GameManager::end_match() {
  change_state(MATCH_END);
  const int t1 = team_scores.count(1) ? team_scores.at(1) : 0;
  const int t2 = team_scores.count(2) ? team_scores.at(2) : 0;
  // Zero stands for a draw: 5 to 3 gives 1, 3 to 5 gives 2 and 4 to 4 gives 0.
  const int winner = t1 > t2 ? 1 : t1 == t2 ? 0 : 2;
  match_ended.emit(winner, team_scores);
  if (auto* api = get_tree()->service<APIClient>()) api->record_match(build_match_results());
}

// Missing or unusable fields become 0, or 1 for the ship, so a partly filled record still yields a
// full row. Team numbers turn into text because JSON object keys are strings.
Variant GameManager::build_match_results() const {
  Variant scores = Variant::object();
  for (auto& [team, points] : team_scores) scores[std::to_string(team)] = points;
  Variant list = Variant::array();
  for (auto& [id, rec] : player_data) {
    list.push_back(Variant{{"id", id},
                           {"kills", int_or(rec, "kills", 0)},
                           {"deaths", int_or(rec, "deaths", 0)},
                           {"score", int_or(rec, "score", 0)},
                           {"team", int_or(rec, "team", 0)},
                           {"ship", int_or(rec, "ship", 1)}});
  }
  return Variant{{"mode", current_mode},
                 {"map", current_map},
                 {"duration", static_cast<long long>(std::isfinite(match_time) ? std::floor(match_time) : 0.0)},
                 {"team_scores", scores},
                 {"players", list}};
}

// --- ships and the registry ------------------------------------------------------

std::string GameManager::ship_scene_for(int ship_id) { return ship_scene_path(std::clamp(ship_id, 1, 8)); }

// Creates a ship, places it and binds it to the player id. The arena may dock it; failing that it
// is put at the given position, or kept here when there is no arena. Null means the scene failed,
// the arena did not return the ship, or a listener freed it, so callers must check.
BaseShip* GameManager::spawn_player(int player_id, int ship_id, int team_id, const glm::vec3& position) {
  // A ship already under this id goes: it must not stay bound to the id.
  if (players.count(player_id) || _links.count(player_id)) _forget_ship(player_id);

  auto node = get_tree()->scenes().instantiate(ship_scene_for(ship_id));
  if (!node) {
    log_error(this, fmt::format("GameManager: Failed to load ship scene for ship_id={}", ship_id));
    return nullptr;
  }
  auto* raw = dynamic_cast<BaseShip*>(node.get());
  if (!raw) {
    log_error(this, "GameManager: Failed to instantiate ship scene");
    return nullptr;
  }
  // Ownership moves from the general pointer to the typed one. Both name the same object until
  // release runs, so nothing that can fail may come between these two lines.
  std::unique_ptr<BaseShip> ship(raw);
  node.release();
  // Compared before the id is overwritten below; afterwards the two would always match and the
  // data would never be replaced.
  if (ship->ship_id != ship_id) ship->ship_data = ShipData::get_by_id(ship_id);
  ship->player_id = player_id;
  ship->ship_id = ship_id;
  ship->team = team_id;
  // This relies on local_player_id being known already, which is why the spawn paths adopt the
  // peer id first.
  ship->is_local_player = player_id == local_player_id;

  vz::Node* arena = current_arena.get();
  auto* services = dynamic_cast<ArenaServices*>(arena);
  bool placed = false;
  // The pointer is passed itself, so the arena can take the ship out of it. The raw pointer still
  // names the ship afterwards.
  if (services) placed = services->spawn_ship_docked(ship, team_id);
  if (!placed) {
    if (!ship) return nullptr;  // an arena that took the ship must also place it
    if (arena) {
      BaseShip* in_world = services ? services->add_player(std::move(ship)) : arena->add_child(std::move(ship));
      if (!in_world) return nullptr;
      raw = in_world;
      // The global position is set after the ship has joined the tree, since it depends on the
      // parent nodes.
      raw->set_global_position(position);
    } else {
      raw->position = position;
      // With no arena to own it, the ship lives in this map; the registry entry alone does not
      // keep it alive.
      _unplaced_ships[player_id] = std::move(ship);
    }
    raw->is_docked = false;
    raw->is_initialized = true;
  }

  // Registered before the signal, so a listener can already find the ship through get_player.
  players[player_id] = raw;
  player_spawned.emit(player_id, raw);
  if (!players[player_id]) return nullptr;  // a listener freed it

  ShipLinks links;
  links.destroyed = raw->ship_destroyed.connect(this, [this, player_id](int killer) {
    // A client in a server's game hears every death from the server; its own
    // copies dying as well would count each death twice.
    auto* net = get_tree() ? get_tree()->service<NetworkManager>() : nullptr;
    if (net && net->is_connected() && !net->is_server) return;
    // The victim is the id captured at spawn; the signal itself carries only the killer.
    _on_player_destroyed(killer, player_id);
  });
  links.fired = raw->weapon_fired.connect(
      this, [this, player_id](const std::string& type, const glm::vec3& pos, const glm::vec3& dir) {
        if (auto* net = get_tree()->service<NetworkManager>()) net->broadcast_weapon_fire(player_id, type, pos, dir);
      });
  // Links are stored per id so that _forget_ship can drop them together with the ship.
  _links[player_id] = std::move(links);
  return raw;
}

// Links go first, so a ship on its way out no longer reports under this id. A ship in the tree is
// queued for deletion, while one that was never placed dies with its _unplaced_ships entry; that
// erase comes last because the registry lookup above still reads the ship.
void GameManager::_forget_ship(int player_id) {
  _links.erase(player_id);
  if (auto it = players.find(player_id); it != players.end()) {
    if (BaseShip* ship = it->second.get(); ship && ship->is_inside_tree()) ship->queue_free();
    players.erase(it);
  }
  _unplaced_ships.erase(player_id);
}

// Drops the score record too, whereas _forget_ship alone keeps it for a respawn.
void GameManager::remove_player(int player_id) {
  _forget_ship(player_id);
  player_data.erase(player_id);
}

// A ship waiting for deletion counts as absent, so callers do not act on it and the spawn paths
// may create its replacement.
BaseShip* GameManager::get_player(int player_id) const {
  auto it = players.find(player_id);
  if (it == players.end()) return nullptr;
  BaseShip* ship = it->second.get();
  return ship && !ship->is_queued_for_deletion() ? ship : nullptr;
}

// Id 0 means that no local player is known yet.
BaseShip* GameManager::get_local_player() const { return local_player_id ? get_player(local_player_id) : nullptr; }

std::vector<std::pair<int, BaseShip*>> GameManager::get_player_ships() const {
  std::vector<std::pair<int, BaseShip*>> out;
  // Going through get_player leaves out ships that were freed or are about to be.
  for (auto& [id, ref] : players)
    if (BaseShip* s = get_player(id)) out.emplace_back(id, s);
  return out;
}

void GameManager::add_score(int team, int points) {
  // Teams without an entry are ignored; a score for team 3 does not create one.
  if (auto it = team_scores.find(team); it != team_scores.end()) it->second += points;
}

// Players without a record are skipped, so one side may be counted without the other. The score
// gain is the bounty on the victim's ship and needs that ship to be still present.
void GameManager::add_kill(int killer_id, int victim_id) {
  auto bump = [](Variant& rec, const char* key, int by) { rec[key] = int_or(rec, key, 0) + by; };
  auto killer = player_data.find(killer_id);
  if (killer != player_data.end()) bump(killer->second, "kills", 1);
  if (auto victim = player_data.find(victim_id); victim != player_data.end()) bump(victim->second, "deaths", 1);
  if (BaseShip* ship = get_player(victim_id); ship && killer != player_data.end())
    bump(killer->second, "score", ship->bounty);
}

void GameManager::_on_player_destroyed(int killer_id, int victim_id) {
  player_died.emit(victim_id, killer_id);
  // A killer of 0 or a pilot's own id changes no tallies, as add_kill handles the kill and the
  // death together.
  if (killer_id != victim_id && killer_id != 0) add_kill(killer_id, victim_id);
  // Only the local pilot's death outside a server match ends the session; in a server match the
  // pilot stays.
  if (exploration_mode && victim_id != 0 && victim_id == local_player_id) _start_death_sequence();
}

std::string GameManager::get_local_player_name() const {
  auto* pd = get_tree() ? get_tree()->service<PlayerData>() : nullptr;
  return pd ? pd->username : std::string();
}

std::optional<glm::vec3> GameManager::get_player_ship_position(int player_id) const {
  BaseShip* ship = get_player(player_id);
  if (!ship) return std::nullopt;
  // A global position is asked for only inside the tree; an unplaced ship gives its local one.
  return ship->is_inside_tree() ? ship->get_global_position() : ship->position;
}

// --- spawning from the server's lists ----------------------------------------------------

glm::vec3 GameManager::_arena_spawn_point(int team) const {
  auto* services = dynamic_cast<ArenaServices*>(current_arena.get());
  // Without arena services the origin serves as the spawn point.
  return services ? services->get_spawn_point(team) : glm::vec3(0.0f);
}

void GameManager::_hand_to_arena_as_local(BaseShip* ship) {
  auto* services = dynamic_cast<ArenaServices*>(current_arena.get());
  if (!services || !ship) return;
  services->set_local_player(ship);
  log_info(this, "GameManager: Set arena local_player");
}

void GameManager::_adopt_local_peer_id() {
  // An id already taken is kept; a new connection replaces it in _on_connected_to_server instead.
  if (local_player_id != 0) return;
  auto* net = get_tree()->service<NetworkManager>();
  if (net && net->local_peer_id != 0) {
    local_player_id = net->local_peer_id;
    log_info(this, fmt::format("GameManager: Set local_player_id to {}", local_player_id));
  }
}

void GameManager::_record_player(int player_id, const std::string& username, int team, int ship_id) {
  Variant& rec = player_data[player_id];
  // Tallies start at zero only for a new record. A pilot with 4 kills who is announced again keeps
  // them, while name, team and ship are refreshed.
  if (!rec.is_object()) rec = Variant{{"kills", 0}, {"deaths", 0}, {"score", 0}};
  rec["username"] = username;
  rec["team"] = team;
  rec["ship"] = ship_id;
}

void GameManager::_on_connected_to_server() {
  // A new connection brings a new peer id; the last server's state is stale.
  auto* net = get_tree()->service<NetworkManager>();
  local_player_id = net ? net->local_peer_id : 0;
  _pending_game_state = Variant();
  _announced_ships.clear();
}

void GameManager::_on_game_state_received(const Variant& state) {
  log_info(this, "GameManager: Received game state from server");
  // The state is stored before anything else, because when the game is not running yet
  // _run_local_spawn reads it later.
  _pending_game_state = state;
  _set_server_match(true);
  // Must come before spawning, or the pilot's own ship would not be marked as local.
  _adopt_local_peer_id();
  if (auto it = state.find("mode_state"); it != state.end())
    if (BaseGameMode* view = find_mode_view(current_arena.get())) view->apply_sync_state(*it);
  if (auto it = state.find("players"); it != state.end() && it->is_object()) {
    for (auto p = it->begin(); p != it->end(); ++p) {
      int id = 0;
      // Skips keys that are not ids, the reserved id 0 and entries that are not objects, without
      // giving up on the rest.
      if (!read_id_key(p.key(), id) || id == 0 || !p.value().is_object()) continue;
      const Variant& rec = p.value();
      auto name = rec.find("username");
      _record_player(id, name != rec.end() && name->is_string() ? name->get<std::string>() : std::string("Player"),
                     int_or(rec, "team", 1), int_or(rec, "ship_id", 1));
    }
  }
  if (current_arena && current_state == PLAYING) _spawn_players_from_state(state);
}

void GameManager::_spawn_players_from_state(const Variant& state) {
  if (_is_headless()) return;
  auto it = state.find("players");
  const bool has = it != state.end() && it->is_object();
  log_info(this, fmt::format("GameManager: Spawning {} players from state", has ? it->size() : 0));
  if (!has) return;
  const Variant list = *it;  // spawning may replace the pending state
  for (auto p = list.begin(); p != list.end(); ++p) {
    int id = 0;
    // Pilots who already have a ship are passed over, so a repeated state adds the missing ones
    // and makes no duplicates.
    if (!read_id_key(p.key(), id) || id == 0 || get_player(id)) continue;
    const int ship_id = int_or(p.value(), "ship_id", 1);
    const int team = int_or(p.value(), "team", 1);
    const glm::vec3 at = _arena_spawn_point(team);
    log_info(this, fmt::format("GameManager: Spawning player {} (ship={}, team={}, local={})", id, ship_id, team,
                               id == local_player_id ? "true" : "false"));
    BaseShip* ship = spawn_player(id, ship_id, team, at);
    // The arena is told which ship is local; the others need no such step.
    if (ship && ship->is_local_player && current_arena) _hand_to_arena_as_local(ship);
  }
}

void GameManager::_run_local_spawn() {
  if (_is_headless()) return;
  _adopt_local_peer_id();
  // A stored server state takes precedence over the pilot's own choice of ship, even if its list
  // does not contain the pilot.
  if (_pending_game_state.is_object() && !_pending_game_state.empty()) {
    _spawn_players_from_state(_pending_game_state);
  } else if (local_player_id != 0 && !get_player(local_player_id)) {
    // No server placed us: the pilot flies the ship chosen on the ship screen.
    auto* pd = get_tree()->service<PlayerData>();
    // An equipped ship that is not unlocked falls back to ship 1, as does a missing profile.
    const int ship_id = pd && pd->is_ship_unlocked(pd->equipped_ship) ? pd->equipped_ship : 1;
    log_info(this, fmt::format("GameManager: Spawning local player with defaults (ship={})", ship_id));
    BaseShip* ship = spawn_player(local_player_id, ship_id, 1, _arena_spawn_point(1));
    _hand_to_arena_as_local(ship);
  }
}

void GameManager::_on_player_ship(int peer_id, int ship_id) {
  // Kept until the join message, which names no ship. The local pilot is left out because the own
  // ship comes from the state or the profile.
  if (peer_id != 0 && peer_id != local_player_id) _announced_ships[peer_id] = ship_id;
}

void GameManager::_on_player_joined(int peer_id, const std::string& username, int team) {
  if (peer_id == 0 || peer_id == local_player_id) return;
  auto announced = _announced_ships.find(peer_id);
  // Ship 1 is assumed when no announcement came before the join.
  const int ship_id = announced == _announced_ships.end() ? 1 : announced->second;
  _record_player(peer_id, username, team, ship_id);
  // The record above is refreshed even if the ship exists; only the second spawn is avoided.
  if (get_player(peer_id)) return;
  if (current_arena && current_state == PLAYING) {
    spawn_player(peer_id, ship_id, team, _arena_spawn_point(team));
  } else if (_pending_game_state.is_object()) {
    // Not in the game yet: the newcomer is spawned with the others when it starts.
    _pending_game_state["players"][std::to_string(peer_id)] =
        Variant{{"username", username}, {"team", team}, {"ship_id", ship_id}};
  }
}

// The pilot is also removed from the stored state; otherwise a later spawn from it would bring
// back a ship for someone who has left.
void GameManager::_on_player_left(int peer_id) {
  _announced_ships.erase(peer_id);
  remove_player(peer_id);
  if (_pending_game_state.is_object())
    if (auto it = _pending_game_state.find("players"); it != _pending_game_state.end() && it->is_object())
      it->erase(std::to_string(peer_id));
}

void GameManager::_on_map_changed(const std::string& mode, const std::string& map) {
  current_mode = mode;
  current_map = map;
  // The server sends a fresh full state after the change.
  _pending_game_state = Variant();
  // Outside a running game the new names are only stored, and enter_galaxy uses them later.
  if (current_state == PLAYING) start_game(mode, map);
}

// --- death sequence, kick notice, back to the menu ----------------------------------------

vz::Node* GameManager::_show_overlay(const std::string& name,
                                     const std::vector<std::tuple<std::string, glm::vec4, int, float>>& lines) {
  vz::SceneTree* tree = get_tree();
  vz::Node* root = tree->get_root();
  // An overlay of the same name is replaced, so repeated notices do not pile up.
  if (vz::Node* old = root->find_child(name)) tree->free_at_frame_end(root->remove_child(old));
  auto overlay = tree->scenes().instantiate_as<MessageOverlay>(MessageOverlay::SCENE);
  // If the scene cannot be loaded, a bare overlay is built in code so the notice still appears.
  if (!overlay) overlay = std::make_unique<MessageOverlay>();
  overlay->set_name(name);
  std::vector<MessageOverlay::Line> shown;
  for (auto& [text, color, size, gap] : lines) shown.push_back({text, color, size, gap});
  overlay->set_lines(shown);
  return root->add_child(std::move(overlay));
}

void GameManager::_remove_overlays() {
  vz::Node* root = get_tree()->get_root();
  for (const char* name : {"DeathOverlay", "KickOverlay"})
    if (vz::Node* n = root->find_child(name, false)) {
      get_tree()->free_at_frame_end(root->remove_child(n));
    }
  // The label belongs to an overlay that is going away, so the handle is cleared with it.
  _countdown_label.reset();
}

// Shows the notice, counts down and then ends the session. Each timer carries the generation it
// was started with; leaving the game or being kicked raises the counter, and older timers then
// return without effect.
void GameManager::_start_death_sequence() {
  if (_sequence_kind == SEQUENCE_DEATH) return;  // one at a time
  _sequence_kind = SEQUENCE_DEATH;
  const uint64_t gen = ++_sequence_generation;
  log_info(this, "GameManager: Exploration mode death - initiating disconnect sequence");
  exploration_death_started.emit();
  // A listener may have left the game during the signal, in which case no overlay or timers may be
  // set up.
  if (gen != _sequence_generation) return;
  vz::Node* overlay = _show_overlay("DeathOverlay", {{"SHIP DESTROYED", {1.0f, 0.2f, 0.2f, 1.0f}, 48, 0.0f},
                                                     {"Your journey has come to an end.", {0.7f, 0.7f, 0.7f, 1.0f}, 20, 30.0f},
                                                     {"Disconnecting in 3...", {0.5f, 0.5f, 0.5f, 1.0f}, 16, 20.0f}});
  _countdown_label = dynamic_cast<vz::Label*>(overlay->find_child("Line2", false));
  for (int n : {2, 1}) {
    // The delay is 3 minus the number shown: "2" appears after 1 second and "1" after 2 seconds.
    get_tree()->create_timer(3.0 - n)->timeout.connect(this, [this, gen, n] {
      if (gen != _sequence_generation) return;
      if (vz::Label* line = _countdown_label.get()) line->text = fmt::format("Disconnecting in {}...", n);
    });
  }
  get_tree()->create_timer(DEATH_SEQUENCE_TIME)->timeout.connect(this, [this, gen] { _complete_death_sequence(gen); });
}

void GameManager::_complete_death_sequence(uint64_t generation) {
  if (generation != _sequence_generation) return;
  log_info(this, "GameManager: Completing exploration death - disconnecting");
  exploration_death_complete.emit();
  // Checked again because a listener of the signal above may have left already, and the session
  // must not be ended twice.
  if (generation != _sequence_generation) return;
  _end_session_and_return_to_menu();
}

void GameManager::_on_server_kicked(const std::string& reason) {
  // A kick overrides a running death sequence: the raised generation silences its timers, and this
  // notice's own timer ends the session.
  _sequence_kind = SEQUENCE_KICK;
  const uint64_t gen = ++_sequence_generation;
  _show_overlay("KickOverlay", {{"DISCONNECTED", {1.0f, 0.2f, 0.2f, 1.0f}, 36, 0.0f},
                                {"Kicked from server: " + NetworkManager::sanitize_chat(reason),
                                 {0.7f, 0.7f, 0.7f, 1.0f}, 20, 30.0f}});
  get_tree()->create_timer(KICK_NOTICE_TIME)->timeout.connect(this, [this, gen] { _complete_kick(gen); });
}

void GameManager::_complete_kick(uint64_t generation) {
  if (generation != _sequence_generation) return;
  _end_session_and_return_to_menu();
}

// The link is closed before the arena and records go, and the overlays stay until the ships are
// gone. The DISCONNECTED state comes before the menu, so listeners see both steps.
void GameManager::_end_session_and_return_to_menu() {
  if (_server_match) _set_server_match(false);
  _sequence_kind = SEQUENCE_NONE;
  _local_spawn_pending = false;
  if (auto* net = get_tree()->service<NetworkManager>()) net->disconnect_from_server();
  _free_arena();
  player_data.clear();
  _remove_overlays();
  change_state(DISCONNECTED);
  _return_to_main_menu();
}

// The menu scene is tried first and the entry scene second. If neither loads, the state stays as
// it was, which after a session is DISCONNECTED.
void GameManager::_return_to_main_menu() {
  vz::SceneTree* tree = get_tree();
  if (auto menu = tree->scenes().instantiate(MAIN_MENU_SCENE)) {
    tree->get_root()->add_child(std::move(menu));
    change_state(MENU);
  } else if (tree->scenes().has(ENTRY_SCENE) && tree->change_scene_to_file(ENTRY_SCENE)) {
    change_state(MENU);
  }
}

}  // namespace game
