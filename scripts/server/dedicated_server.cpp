#include "scripts/server/dedicated_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/io/json.h"
#include "engine/net/http_request.h"
#include "engine/os/platform.h"
#include "scripts/game/arena_services.h"
#include "scripts/game_modes/base_game_mode.h"
#include "scripts/game_modes/deathmatch_mode.h"
#include "scripts/game_modes/mode_factory.h"
#include "scripts/server/mode_settings.h"
#include "scripts/game/arena_services.h"
#include "scripts/server/rcon_server.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_services.h"
#include "scripts/server/server_services_bridge.h"
#include "scripts/server/server_text.h"
#include "scripts/services/api_client.h"
#include "scripts/services/remote_logger.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

long long now_ms(const vz::SceneTree* tree) {
  if (tree) return static_cast<long long>(tree->get_time() * 1000.0);
  return 0;
}

std::string clean_name(const std::string& s) { return sanitize_text(s, MAX_LOGGED_NAME_LENGTH); }

bool is_zero(const glm::vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

DedicatedServer::DedicatedServer() : vz::Node("DedicatedServer") {}

DedicatedServer::~DedicatedServer() { _unroute_output(); }

void DedicatedServer::set_services(std::unique_ptr<ServerServices> services) { services_ = std::move(services); }

void DedicatedServer::set_config(std::shared_ptr<ServerConfig> c) { config = std::move(c); }

bool DedicatedServer::is_valid_map_name(const std::string& name) {
  static const std::regex pattern("[A-Za-z0-9_-]{1,64}");
  return std::regex_match(name, pattern);
}

std::pair<int, int> DedicatedServer::next_rotation(int map_index, int mode_index, std::size_t maps,
                                                   std::size_t modes) {
  if (maps == 0 || modes == 0) return {0, 0};
  int map = static_cast<int>((static_cast<std::size_t>(std::max(0, map_index)) + 1) % maps);
  int mode = mode_index;
  if (map == 0) mode = static_cast<int>((static_cast<std::size_t>(std::max(0, mode_index)) + 1) % modes);
  return {map, mode};
}

bool DedicatedServer::is_allowed_api_url(const std::string& url, bool* loopback) {
  bool ok = APIClient::_is_url_allowed(url);
  if (loopback) *loopback = ok && url.rfind("http://", 0) == 0;
  return ok;
}

// ---------------------------------------------------------------- start-up

void DedicatedServer::_ready() { _start_server(); }

void DedicatedServer::_start_server() {
  vz::SceneTree* tree = get_tree();
  const auto& args = tree->os().get_cmdline_args();
  if (!config && std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(ServerConfig::help_text().c_str(), stdout);
    std::fflush(stdout);
    tree->quit(0);
    return;
  }
  _route_output_to_log();
  if (!config) config = ServerConfig::load_from_args(tree->os());
  enforce_known_modes(*config, tree->os());
  config->print_config();
  log.start(*config);
  _route_services_to_log();

  if (!services_) services_ = std::make_unique<ServerServicesBridge>(*tree);
  if (services_->attach(this)) {
    log_info("DedicatedServer registered with ServerRpcClient for RPC handling");
  } else {
    log_error("ServerRpcClient not found at /root/Server - RPCs will not work!");
  }
  services_->player_connected.connect(this, [this](int id) { _on_player_connected(id); });
  services_->player_disconnected.connect(this, [this](int id) { _on_player_disconnected(id); });

  log_info("Starting Virivezir Dedicated Server...");
  int err = services_->host_server(config->port);
  if (err != 0) {
    const std::string cause = services_->get_host_error_text();
    log_error(fmt::format("Failed to start server on port {}: {}{}", config->port, err,
                          cause.empty() ? std::string() : " (" + cause + ")"));
    _unroute_output();
    log.close();
    tree->quit(1);
    return;
  }
  is_running = true;
  services_->set_admission_required(true);
  log_info(fmt::format("Server started successfully on port {}", services_->get_bound_port()));
  if (!config->server_password.empty()) log_warn("server password is set but not enforced");
  if (config->api_enabled) {
    bool loopback = false;
    if (!is_allowed_api_url(config->api_base_url, &loopback)) {
      log_error("API base URL must use https; account-service requests are disabled");
    } else if (loopback) {
      log_warn("API base URL uses plain http on this machine; use https in production");
    }
    run(_register_with_master());
  }
  if (const std::string why = joining_problem(*config); !why.empty()) log_warn(why);
  load_game(config->default_game_mode, config->default_map);
  server_started.emit();

  if (config->rcon_enabled) {
    if (auto* rcon = get_parent() ? dynamic_cast<RconServer*>(get_parent()->get_node("RCON")) : nullptr) {
      rcon->output = [this](const std::string& line) { log_info(line); };
      if (rcon->start(config->rcon_port, config->rcon_password) == 0)
        log_info(fmt::format("RCON enabled on port {}", config->rcon_port));
    }
  }
}

void DedicatedServer::_exit_tree() {
  if (is_running) stop_server();
  _unroute_output();
}

std::string DedicatedServer::joining_problem(const ServerConfig& c) {
  if (!c.require_auth || !c.api_enabled) return {};
  std::string why;
  if (c.api_server_key.empty()) why = "no account-service key is set";
  else if (!is_allowed_api_url(c.api_base_url)) why = "the account-service URL is refused (it must use https)";
  else return {};
  return "No pilot can join: every token must be checked by the account service, but " + why +
         ". Set the key with " + ServerConfig::API_KEY_ENV +
         " (or api.server_key), or for anonymous play set security.require_auth or api.enabled to false";
}

// The engine's warnings and the game services' lines go to the server log
// too, so the log file holds everything this process prints, once.
void DedicatedServer::_route_output_to_log() {
  vz::SceneTree* tree = get_tree();
  tree->os().message_output = [this](bool is_error, const std::string& m) {
    if (is_error) log_error(m);
    else log_warn(m);
  };
  routed_os_ = &tree->os();
}

// After the log knows its level: the lines the services held since the
// process started go in now, filtered like every other.
void DedicatedServer::_route_services_to_log() {
  vz::SceneTree* tree = get_tree();
  if (auto* logger = tree->service<RemoteLogger>()) {
    logger->set_local_output([this](const char* level, const std::string& m) {
      const std::string_view l = level;
      if (l == "ERROR") log_error(m);
      else if (l == "WARN") log_warn(m);
      else log_info(m);
    });
  }
  routed_logger_.reset(tree->service<RemoteLogger>());
}

void DedicatedServer::_unroute_output() {
  if (routed_os_) routed_os_->message_output = nullptr;
  routed_os_ = nullptr;
  if (auto* logger = dynamic_cast<RemoteLogger*>(routed_logger_.get())) logger->set_local_output(nullptr);
  routed_logger_.reset();
}

// ---------------------------------------------------------------- tick

void DedicatedServer::_process(double delta) {
  if (!is_running) return;
  _account_last_frame();
  uptime += delta;
  _advance_auth_windows(delta);
  if (!is_running) return;
  const int rate = std::clamp(config->tick_rate, ServerConfig::MIN_TICK_RATE, ServerConfig::MAX_TICK_RATE);
  const double interval = 1.0 / rate;
  tick_accumulator += delta;
  int ran = 0;
  while (tick_accumulator >= interval * (1.0 - vz::SceneTree::TICK_SLACK) && ran < rate) {
    tick_accumulator -= interval;
    ++tick_count;
    ++ran;
  }
  // Ticks due in one frame all see the same world: one snapshot carries it.
  if (ran > 0) _run_tick();
  if (ran > 1) {
    window_.folded += ran - 1;
    folded_total_ += ran - 1;
  }
  if (tick_accumulator >= interval) {
    const long long dropped = static_cast<long long>(tick_accumulator / interval);
    tick_accumulator = std::fmod(tick_accumulator, interval);
    window_.skipped += dropped;
  }
  _sync_mode_state(delta);
  stats_clock_ += delta;
  if (stats_clock_ >= STATS_INTERVAL) {
    stats_clock_ = 0.0;
    _log_tick_stats();
  }
}

// The frame before this one is over: what it cost, whole and by part.
void DedicatedServer::_account_last_frame() {
  const vz::SceneTree::StepTimes& t = get_tree()->get_last_step_times();
  const double now = vz::Platform::get_ticks_sec();
  if (window_.started < 0.0) {
    window_.started = now;
    window_.cpu_started = vz::Platform::get_cpu_time();
    window_.game_cpu_started = vz::Platform::get_thread_cpu_time();
  }
  if (frame_ran_tick_ && t.total > 0.0) {
    const double ms = t.total * 1000.0;
    tick_time_total_ms_ += ms;
    tick_time_max_ms_ = std::max(tick_time_max_ms_, ms);
    ++tick_samples_;
  }
  ++window_.frames;
  if (frame_ran_tick_) ++window_.ticks;
  window_.busy += t.total;
  window_.worst = std::max(window_.worst, t.total);
  window_.physics += t.physics;
  window_.input += input_seconds_;
  window_.snapshots += snapshot_seconds_;
  input_seconds_ = snapshot_seconds_ = 0.0;
  frame_ran_tick_ = false;
}

void DedicatedServer::_run_tick() {
  const double start = vz::Platform::get_ticks_sec();
  frame_ran_tick_ = true;
  const long long now = now_ms(get_tree());
  for (auto& [peer, window] : player_input_counts) {
    if (now - window.reset_time > RATE_WINDOW_MS) {
      if (window.dropped > 1)
        log_warn(fmt::format("Rate limit exceeded for peer_id={}: {} inputs dropped", peer, window.dropped));
      window = RateWindow{0, now, 0};
    }
  }
  services_->server_tick();
  snapshot_seconds_ += vz::Platform::get_ticks_sec() - start;
}

// Whole frames: their mean and worst time, the share of one core the
// process used (its CPU time, so a busy machine does not inflate it), of
// which the game's thread (the rest moves the sockets), and how the frames'
// time split between physics, input records and snapshots; ticks folded into
// a snapshot of their frame or skipped.
void DedicatedServer::_log_tick_stats() {
  const StatsWindow w = window_;
  const double now = vz::Platform::get_ticks_sec(), cpu = vz::Platform::get_cpu_time();
  const double game_cpu = vz::Platform::get_thread_cpu_time();
  window_ = StatsWindow{};
  window_.started = now;
  window_.cpu_started = cpu;
  window_.game_cpu_started = game_cpu;
  const double elapsed = w.started >= 0.0 ? now - w.started : 0.0;
  auto share = [&](double part) { return w.busy > 0.0 ? 100.0 * part / w.busy : 0.0; };
  auto of_core = [&](double seconds) { return elapsed > 0.0 ? 100.0 * seconds / elapsed : 0.0; };
  const double other = std::max(0.0, w.busy - w.physics - w.input - w.snapshots);
  log_debug(fmt::format("Tick stats: {} ticks, mean {:.3f} ms, worst {:.3f} ms per frame, {:.1f}% of a core, "
                        "game thread {:.1f}% (physics {:.0f}%, input {:.0f}%, snapshots {:.0f}%, other {:.0f}%), "
                        "{} folded, {} skipped, players {}",
                        w.ticks, w.frames ? 1000.0 * w.busy / w.frames : 0.0, 1000.0 * w.worst,
                        of_core(cpu - w.cpu_started), of_core(game_cpu - w.game_cpu_started), share(w.physics),
                        share(w.input), share(w.snapshots), share(other), w.folded, w.skipped,
                        authenticated_players.size()));
  if (w.folded > 0 || w.skipped > 0)
    log_warn(fmt::format("Server fell behind its tick rate: {} ticks folded into the snapshot of their frame, {} "
                         "skipped in the last {:.0f} s",
                         w.folded, w.skipped, elapsed));
}

// ---------------------------------------------------------------- joining

void DedicatedServer::_on_player_connected(int peer_id) {
  if (!is_running) return;
  log_info(fmt::format("Player connecting: peer_id={}", peer_id));
  // Links that have not authenticated take no player slot, only a place in
  // the smaller waiting room, per address and in total.
  if (static_cast<int>(authenticated_players.size()) >= config->max_players) {
    _kick_player(peer_id, "Server full");
    return;
  }
  const std::string address = services_->get_peer_address(peer_id);
  int from_address = 0;
  for (auto& [id, left] : pending_auth)
    if (pending_address_[id] == address) ++from_address;
  if (static_cast<int>(pending_auth.size()) >= config->max_pending_auth ||
      (!address.empty() && from_address >= config->max_pending_per_address)) {
    _kick_player(peer_id, "Server busy, try again shortly");
    return;
  }
  pending_auth[peer_id] = AUTH_TIMEOUT;
  pending_address_[peer_id] = address;
  if (services_->has_relay()) {
    services_->send_request_auth(peer_id);
  } else {
    log_error("Cannot send auth request: ServerRpcClient not found");
  }
}

void DedicatedServer::_advance_auth_windows(double delta) {
  std::vector<int> expired;
  for (auto& [peer, left] : pending_auth) {
    left -= delta;
    if (left <= 0.0) expired.push_back(peer);
  }
  for (int peer : expired) {
    log_warn(fmt::format("Auth timeout for peer_id={}", peer));
    _kick_player(peer, "Authentication timeout");
  }
}

void DedicatedServer::_handle_authenticate(int peer_id, const std::string& token) {
  if (!is_running || !pending_auth.count(peer_id)) return;
  if (config->require_auth && config->api_enabled) {
    run(_validate_and_complete(peer_id, token));
    return;
  }
  _complete_authentication(peer_id, fmt::format("Player_{}", peer_id), peer_id, "");
}

vz::Task<> DedicatedServer::_validate_and_complete(int peer_id, std::string token) {
  std::string error = "Invalid token";
  std::string username;
  long long user_id = 0;
  std::string clan_tag;
  int ship_id = DEFAULT_SHIP_ID;
  bool ok = false;
  if (_api_usable()) {
    auto* http = add_child(std::make_unique<vz::HTTPRequest>("ValidateRequest"));
    http->timeout_ms = REQUEST_TIMEOUT_MS;
    http->body_size_limit = 64 * 1024;
    http->request_completed.connect(http, [http](int, int, std::vector<std::string>, std::string) {
      http->queue_free();
    });
    vz::Variant body = vz::Variant::object();
    body["token"] = token;
    int err = http->request(config->api_base_url + "/auth/validate", _api_headers(true), vz::HTTPRequest::METHOD_POST,
                            vz::json::stringify(body));
    if (err != vz::HTTPRequest::OK) {
      http->queue_free();
    } else {
      auto [result, status, headers, reply] = co_await http->request_completed;
      (void)headers;
      if (result == vz::HTTPRequest::RESULT_SUCCESS && status == 200) {
        vz::Variant parsed = vz::Variant::parse(reply, nullptr, false);
        if (parsed.is_object() && parsed.contains("username") && parsed.contains("user_id")) {
          ok = true;
          if (parsed["username"].is_string()) username = parsed["username"].get<std::string>();
          if (parsed["user_id"].is_number_integer()) user_id = parsed["user_id"].get<long long>();
          else if (parsed["user_id"].is_string()) {
            const std::string s = parsed["user_id"].get<std::string>();
            if (!s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), ::isdigit)) user_id = std::stoll(s);
          }
          auto tag = parsed.find("clan_tag");
          if (tag != parsed.end() && tag->is_string()) clan_tag = tag->get<std::string>();
          ship_id = ship_from_validation(parsed);
        }
      }
    }
  }
  // The peer may have timed out or left while we waited.
  if (!is_running || !pending_auth.count(peer_id)) co_return;
  if (!ok) {
    _kick_player(peer_id, "Authentication failed: " + error);
    co_return;
  }
  if (username.empty()) username = "Unknown";
  _complete_authentication(peer_id, username, user_id, clan_tag, ship_id);
}

int DedicatedServer::ship_from_validation(const vz::Variant& reply) {
  if (!reply.is_object()) return DEFAULT_SHIP_ID;
  auto ship_number = [](const vz::Variant& v) {
    if (!v.is_number_integer()) return 0;
    const long long id = v.get<long long>();
    return id >= 1 && id <= 8 ? static_cast<int>(id) : 0;
  };
  auto equipped = reply.find("equipped_ship");
  const int wanted = equipped == reply.end() ? 0 : ship_number(*equipped);
  auto ships = reply.find("ships");
  if (wanted == 0 || ships == reply.end() || !ships->is_array()) return DEFAULT_SHIP_ID;
  for (const vz::Variant& s : *ships) {
    const vz::Variant* id = &s;
    if (s.is_object()) {
      auto it = s.find("ship_id");
      if (it == s.end()) continue;
      id = &*it;
    }
    if (ship_number(*id) == wanted) return wanted;
  }
  return DEFAULT_SHIP_ID;
}

bool DedicatedServer::_is_banned(long long user_id, const std::string& username) {
  const double now = vz::Platform::get_unix_time();
  bans.erase(std::remove_if(bans.begin(), bans.end(), [now](const Ban& b) { return b.until <= now; }), bans.end());
  for (const auto& b : bans) {
    if (b.user_id != 0 ? b.user_id == user_id : b.username == username) return true;
  }
  return false;
}

void DedicatedServer::_complete_authentication(int peer_id, const std::string& raw_username, long long user_id,
                                               const std::string& clan_tag, int ship_id) {
  const std::string username = clean_name(raw_username);
  if (_is_banned(user_id, username)) {
    _kick_player(peer_id, "Banned");
    return;
  }
  pending_auth.erase(peer_id);
  pending_address_.erase(peer_id);
  if (static_cast<int>(authenticated_players.size()) >= config->max_players) {
    _kick_player(peer_id, "Server full");
    return;
  }
  services_->admit_peer(peer_id);
  PlayerRecord rec;
  rec.username = username.empty() ? "Unknown" : username;
  rec.user_id = user_id;
  rec.clan_tag = clean_name(clan_tag);
  rec.ship_id = ship_id;
  rec.connected_at = vz::Platform::get_unix_time();
  authenticated_players.emplace_back(peer_id, rec);
  player_input_counts[peer_id] = RateWindow{0, now_ms(get_tree()), 0};
  log_info(fmt::format("Player authenticated: {} (peer_id={})", rec.username, peer_id));
  player_authenticated.emit(peer_id, rec.username);
  _spawn_player(peer_id);
  const PlayerRecord* r = get_player_record(peer_id);
  if (!r) return;
  _send_game_state(peer_id);
  // Before the join, so every client spawns the newcomer as its own type.
  services_->send_player_ship(peer_id, r->ship_id);
  services_->send_player_joined(peer_id, r->username, r->team);
}

DedicatedServer::PlayerRecord* DedicatedServer::_record(int peer_id) {
  for (auto& [id, rec] : authenticated_players)
    if (id == peer_id) return &rec;
  return nullptr;
}

const DedicatedServer::PlayerRecord* DedicatedServer::get_player_record(int peer_id) const {
  return const_cast<DedicatedServer*>(this)->_record(peer_id);
}

std::optional<DedicatedServerHooks::PeerPlayer> DedicatedServer::_get_authenticated_player(int peer_id) const {
  const PlayerRecord* rec = get_player_record(peer_id);
  if (!rec) return std::nullopt;
  return PeerPlayer{rec->username, rec->team};
}

vz::Variant DedicatedServer::_game_state_without_roster() const {
  vz::Variant state = vz::Variant::object();
  state["map"] = loaded_map_;
  state["mode"] = loaded_mode_;
  BaseGameMode* mode = current_game_mode.get();
  state["match_time"] = mode ? std::max(0.0, mode->time_remaining) : 0.0;
  state["mode_state"] = mode ? mode->get_state_for_sync() : vz::Variant::object();
  vz::Variant scores = vz::Variant::object();
  if (mode)
    for (auto& [team, score] : mode->team_scores) scores[std::to_string(team)] = score;
  state["scores"] = scores;
  return state;
}

void DedicatedServer::_send_game_state(int peer_id) {
  vz::Variant state = _game_state_without_roster();
  _refresh_roster();
  state["players"] = std::move(roster_);  // lent to the call, not copied
  services_->send_game_state(peer_id, state);
  roster_ = std::move(state["players"]);
}

void DedicatedServer::_refresh_roster() {
  if (!roster_.is_object() || roster_.size() != roster_lines_.size()) {
    roster_ = vz::Variant::object();
    roster_lines_.clear();
  }
  std::size_t same = 0;
  while (same < roster_lines_.size() && same < authenticated_players.size()) {
    const RosterLine& line = roster_lines_[same];
    const auto& [id, rec] = authenticated_players[same];
    if (line.id != id || line.username != rec.username || line.team != rec.team || line.ship_id != rec.ship_id) break;
    ++same;
  }
  auto& lines = roster_.get_ref<vz::Variant::object_t&>();
  while (lines.size() > same) lines.pop_back();
  roster_lines_.resize(same);
  for (std::size_t i = same; i < authenticated_players.size(); ++i) {
    const auto& [id, rec] = authenticated_players[i];
    vz::Variant entry = vz::Variant::object();
    vz::append_new_key(entry, "username", rec.username);
    vz::append_new_key(entry, "team", rec.team);
    vz::append_new_key(entry, "ship_id", rec.ship_id);
    vz::append_new_key(roster_, std::to_string(id), std::move(entry));
    roster_lines_.push_back({id, rec.username, rec.team, rec.ship_id});
  }
}

void DedicatedServer::_kick_player(int peer_id, const std::string& reason) {
  log_info(fmt::format("Kicking player peer_id={}: {}", peer_id, reason));
  // Out of the window at once, so a second kick cannot follow.
  pending_auth.erase(peer_id);
  pending_address_.erase(peer_id);
  if (services_->has_relay()) services_->send_kick(peer_id, reason);
  run(_drop_later(peer_id));
}

vz::Task<> DedicatedServer::_drop_later(int peer_id) {
  co_await get_tree()->create_timer(KICK_DROP_DELAY)->timeout;
  if (services_) services_->drop_peer(peer_id);
}

// ---------------------------------------------------------------- ships

glm::vec3 DedicatedServer::_spawn_position(int team) {
  glm::vec3 pos(0.0f);
  if (BaseGameMode* mode = current_game_mode.get()) pos = mode->get_random_spawn_point(team);
  if (is_zero(pos)) {
    if (auto* a = dynamic_cast<ArenaServices*>(arena.get())) pos = a->get_spawn_point(team);
  }
  return pos;
}

void DedicatedServer::_spawn_player(int peer_id) {
  BaseGameMode* mode = current_game_mode.get();
  PlayerRecord* rec = _record(peer_id);
  if (!mode || !arena || !rec) return;
  const int team = mode->get_team_with_fewer_players();
  rec->team = team;
  mode->add_player(peer_id, team);
  const glm::vec3 pos = _spawn_position(team);
  BaseShip* ship = services_->spawn_player(peer_id, rec->ship_id, team, pos);
  const std::uint64_t life = next_life_++;
  ship_life_[peer_id] = life;
  if (ship) {
    ship->ship_destroyed.connect(this, [this, peer_id, life](int killer) {
      if (ship_life_.count(peer_id) && ship_life_[peer_id] == life) _on_ship_destroyed(peer_id, killer);
    });
  }
}

void DedicatedServer::_on_ship_destroyed(int peer_id, int killer_id) {
  if (BaseGameMode* mode = current_game_mode.get()) mode->on_player_kill(killer_id, peer_id);
  services_->broadcast_player_death(peer_id, killer_id);
  run(_respawn_later(peer_id, ship_life_[peer_id]));
}

vz::Task<> DedicatedServer::_respawn_later(int peer_id, std::uint64_t life) {
  co_await get_tree()->create_timer(config->respawn_time)->timeout;
  PlayerRecord* rec = _record(peer_id);
  if (!is_running || !rec || !current_game_mode) co_return;
  if (!ship_life_.count(peer_id) || ship_life_[peer_id] != life) co_return;
  const glm::vec3 pos = _spawn_position(rec->team);
  BaseShip* ship = services_->get_player_ship(peer_id);
  if (!ship) co_return;
  ship->respawn(pos);
  services_->broadcast_player_respawn(peer_id, pos);
}

// ---------------------------------------------------------------- input

bool DedicatedServer::_check_rate(int peer_id) {
  const long long now = now_ms(get_tree());
  auto it = player_input_counts.find(peer_id);
  if (it == player_input_counts.end()) it = player_input_counts.emplace(peer_id, RateWindow{0, now, 0}).first;
  RateWindow& w = it->second;
  if (now - w.reset_time > RATE_WINDOW_MS) w = RateWindow{0, now, 0};
  ++w.count;
  if (w.count <= config->max_input_rate) return true;
  // One line per peer per window; the count follows when the window closes.
  if (++w.dropped == 1) log_warn(fmt::format("Rate limit exceeded for peer_id={}", peer_id));
  return false;
}

void DedicatedServer::_handle_player_input(int peer_id, const vz::Variant& input_data) {
  const double start = vz::Platform::get_ticks_sec();
  if (is_running && _record(peer_id) && (!config->rate_limit_enabled || _check_rate(peer_id))) {
    // The network service launches a docked copy on its first active record.
    services_->process_player_input(peer_id, input_data);
  }
  input_seconds_ += vz::Platform::get_ticks_sec() - start;
}

bool DedicatedServer::_allow_chat(int peer_id) {
  if (!_record(peer_id)) return false;
  const long long now = now_ms(get_tree());
  RateWindow& w = chat_counts_[peer_id];
  if (w.reset_time == 0 || now - w.reset_time > RATE_WINDOW_MS) {
    if (w.dropped > 0)
      log_warn(fmt::format("Chat rate limit: dropped {} lines from peer_id={}", w.dropped, peer_id));
    w = RateWindow{0, now, 0};
  }
  if (++w.count <= config->max_chat_rate) return true;
  // One line per burst; the count follows when the burst is over.
  if (++w.dropped == 1) log_warn(fmt::format("Chat rate limit exceeded for peer_id={}", peer_id));
  return false;
}

// ---------------------------------------------------------------- leaving

void DedicatedServer::_on_player_disconnected(int peer_id) {
  PlayerRecord* rec = _record(peer_id);
  const std::string username = rec ? rec->username : "Unknown";
  log_info(fmt::format("Player disconnected: {} (peer_id={})", username, peer_id));
  if (BaseGameMode* mode = current_game_mode.get()) mode->remove_player(peer_id);
  services_->remove_player(peer_id);
  authenticated_players.erase(std::remove_if(authenticated_players.begin(), authenticated_players.end(),
                                             [peer_id](const auto& p) { return p.first == peer_id; }),
                              authenticated_players.end());
  pending_auth.erase(peer_id);
  pending_address_.erase(peer_id);
  player_input_counts.erase(peer_id);
  chat_counts_.erase(peer_id);
  ship_life_.erase(peer_id);
  if (is_running && services_->has_relay()) services_->send_player_left(peer_id, username);
}

// ---------------------------------------------------------------- games

void DedicatedServer::_free_game() {
  // The registry must not keep the old arena's ships.
  for (auto& [id, rec] : authenticated_players) services_->remove_player(id);
  ship_life_.clear();
  services_->set_current_arena(nullptr);
  // Out of the tree at once, so the next game's nodes keep their names and
  // nothing of the old game runs again; freed after this frame's callers.
  auto retire = [this](vz::Node* n) {
    if (!n || n->get_parent() != this) return;
    get_tree()->free_at_frame_end(remove_child(n));
  };
  retire(current_game_mode.get());
  current_game_mode.reset();
  retire(arena.get());
  arena.reset();
}

void DedicatedServer::load_game(const std::string& mode_name, const std::string& map_name) {
  std::unique_ptr<BaseGameMode> mode_owned = create_game_mode(mode_name);
  if (!mode_owned) {
    // The game that runs goes on.
    log_warn(fmt::format("Unknown game mode: {} (known modes: {})", clean_name(mode_name), known_game_modes_text()));
    return;
  }
  ++load_generation_;
  log_info(fmt::format("Loading game: mode={}, map={}", clean_name(mode_name), clean_name(map_name)));
  _free_game();
  const auto& scenes = get_tree()->scenes();
  std::string path = FALLBACK_ARENA;
  if (is_valid_map_name(map_name) && scenes.has(ARENA_PREFIX + map_name)) path = ARENA_PREFIX + map_name;
  std::unique_ptr<vz::Node> scene = scenes.instantiate(path);
  if (!scene) {
    log_error("Failed to load arena: " + clean_name(map_name));
    return;
  }
  vz::Node* a = add_child(std::move(scene));
  arena.reset(a);
  services_->set_current_arena(a);

  BaseGameMode* mode = add_child(std::move(mode_owned));
  // After entering: a mode's start-up sets its own length, which the
  // configured one replaces.
  mode->match_duration = config->match_duration;
  mode->warmup_time = config->warmup_duration;
  mode->respawn_time = config->respawn_time;
  mode->time_remaining = mode->match_duration;
  current_game_mode.reset(mode);
  ended_handled_ = false;
  vz::NodeRef<BaseGameMode> this_mode = current_game_mode;
  mode->game_ended.connect(this, [this, this_mode](int winner) {
    // A mode already replaced may still end before it goes.
    if (this_mode.get() && this_mode.get() == current_game_mode.get()) _on_game_ended(winner);
  });

  loaded_mode_ = mode_name;
  loaded_map_ = map_name;
  services_->send_map_change(mode_name, map_name);
  log_info("Game loaded successfully");

  mode->setup_from_arena(a);
  _connect_mode_log(mode);
  mode->start_warmup();
  last_mode_sync_.clear();
  // Everyone still here joins the new game on the smaller team.
  for (auto& [id, rec] : authenticated_players) {
    rec.team = 0;
  }
  std::vector<int> ids;
  for (auto& [id, rec] : authenticated_players) ids.push_back(id);
  for (int id : ids) _spawn_player(id);
  for (int id : ids) _send_game_state(id);
}

void DedicatedServer::_on_game_ended(int winner) {
  if (ended_handled_) return;
  ended_handled_ = true;
  // Never free the mode inside its own signal.
  (void)winner;
  call_deferred([this] { _finish_match(); });
}

void DedicatedServer::_finish_match() {
  BaseGameMode* mode = current_game_mode.get();
  vz::Variant stats = mode ? mode->get_match_stats() : vz::Variant::object();
  const int winner = stats.is_object() && stats.contains("winner") && stats["winner"].is_number_integer()
                         ? stats["winner"].get<int>()
                         : 0;
  log_info(fmt::format("Match ended. Winner: Team {}", winner));
  match_completed.emit(stats);
  if (config->api_enabled && _api_usable()) run(_post_and_forget("/matches/report", vz::json::stringify(stats), true));
  if (config->auto_rotate && !config->map_rotation.empty() && !config->mode_rotation.empty()) {
    auto [map, mode_index] = next_rotation(current_map_index, current_mode_index, config->map_rotation.size(),
                                           config->mode_rotation.size());
    current_map_index = map;
    current_mode_index = mode_index;
    const std::string& next_mode = config->mode_rotation[current_mode_index];
    const std::string& next_map = config->map_rotation[current_map_index];
    log_info(fmt::format("Rotating to: {} on {}", clean_name(next_mode), clean_name(next_map)));
    _schedule_load(next_mode, next_map);
  } else {
    _schedule_load(config->default_game_mode, config->default_map);
  }
}

void DedicatedServer::_schedule_load(const std::string& mode, const std::string& map) {
  run(_load_later(mode, map, load_generation_));
}

vz::Task<> DedicatedServer::_load_later(std::string mode, std::string map, std::uint64_t generation) {
  co_await get_tree()->create_timer(NEXT_GAME_DELAY)->timeout;
  // An operator's load meanwhile wins over this one.
  if (!is_running || generation != load_generation_) co_return;
  load_game(mode, map);
}

// ---------------------------------------------------------------- account service

bool DedicatedServer::_api_usable() const {
  return !config->api_server_key.empty() && is_allowed_api_url(config->api_base_url);
}

std::vector<std::string> DedicatedServer::_api_headers(bool with_body) const {
  std::vector<std::string> h{"Authorization: Bearer " + config->api_server_key};
  if (with_body) h.push_back("Content-Type: application/json");
  return h;
}

vz::Task<> DedicatedServer::_register_with_master() {
  if (config->api_server_key.empty()) {
    log_warn("No API server key configured, skipping registration");
    co_return;
  }
  if (!_api_usable()) co_return;
  vz::Variant body = {{"name", config->server_name},
                      {"description", config->server_description},
                      {"region", config->server_region},
                      {"port", services_->get_bound_port()},
                      {"max_players", config->max_players},
                      {"game_mode", config->default_game_mode},
                      {"map", config->default_map},
                      {"version", VIRIVEZIR_VERSION}};
  auto* http = add_child(std::make_unique<vz::HTTPRequest>("RegisterRequest"));
  http->timeout_ms = REQUEST_TIMEOUT_MS;
  http->request_completed.connect(http, [http](int, int, std::vector<std::string>, std::string) {
    http->queue_free();
  });
  int err = http->request(config->api_base_url + "/servers/register", _api_headers(true),
                          vz::HTTPRequest::METHOD_POST, vz::json::stringify(body));
  if (err != vz::HTTPRequest::OK) {
    http->queue_free();
    log_warn(fmt::format("Failed to register with master server: 0 (the request could not be sent to {})",
                         config->api_base_url));
    co_return;
  }
  auto [result, status, headers, reply] = co_await http->request_completed;
  (void)headers;
  (void)reply;
  if (result == vz::HTTPRequest::RESULT_SUCCESS && status == 200) {
    log_info("Registered with master server");
    co_return;
  }
  log_warn(fmt::format("Failed to register with master server: {} ({})", status,
                       request_failure_text(result, status, config->api_base_url)));
}

std::string DedicatedServer::request_failure_text(int result, int status, const std::string& url) {
  switch (result) {
    case vz::HTTPRequest::RESULT_SUCCESS: return fmt::format("HTTP status {} from {}", status, url);
    case vz::HTTPRequest::RESULT_CANT_CONNECT: return "connection refused by " + url;
    case vz::HTTPRequest::RESULT_CANT_RESOLVE: return "cannot resolve the host of " + url;
    case vz::HTTPRequest::RESULT_TLS_HANDSHAKE_ERROR: return "TLS handshake with " + url + " failed";
    case vz::HTTPRequest::RESULT_TIMEOUT: return fmt::format("no answer from {} within {} s", url, REQUEST_TIMEOUT_MS / 1000);
    case vz::HTTPRequest::RESULT_NO_RESPONSE: return "no response from " + url;
    case vz::HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED: return "answer from " + url + " too large";
    default: return "connection to " + url + " failed";
  }
}

vz::Task<> DedicatedServer::_post_and_forget(std::string path, std::string body, bool with_body) {
  auto* http = add_child(std::make_unique<vz::HTTPRequest>("ApiRequest"));
  http->timeout_ms = REQUEST_TIMEOUT_MS;
  http->request_completed.connect(http, [http](int, int, std::vector<std::string>, std::string) {
    http->queue_free();
  });
  if (http->request(config->api_base_url + path, _api_headers(with_body), vz::HTTPRequest::METHOD_POST, body) !=
      vz::HTTPRequest::OK)
    http->queue_free();
  co_return;
}

// ---------------------------------------------------------------- operators

void DedicatedServer::broadcast_message(const std::string& message, const std::string& sender) {
  if (services_ && services_->has_relay()) services_->send_chat(sender, message);
}

vz::Variant DedicatedServer::get_server_stats() const {
  return {{"uptime", uptime},
          {"players", static_cast<int>(authenticated_players.size())},
          {"max_players", config->max_players},
          {"map", loaded_map_},
          {"mode", loaded_mode_},
          {"tick_count", tick_count},
          {"tick_rate", config->tick_rate}};
}

vz::Variant DedicatedServer::get_player_list() const {
  vz::Variant list = vz::Variant::array();
  for (auto& [id, rec] : authenticated_players)
    list.push_back({{"peer_id", id}, {"username", rec.username}, {"team", rec.team}, {"connected_at", rec.connected_at}});
  return list;
}

bool DedicatedServer::admin_kick(const std::string& username, const std::string& reason) {
  for (auto& [id, rec] : authenticated_players) {
    if (rec.username == username) {
      _kick_player(id, reason);
      return true;
    }
  }
  return false;
}

bool DedicatedServer::admin_ban(const std::string& username, int duration_hours) {
  log_info(fmt::format("Ban requested for {} ({} hours)", clean_name(username), duration_hours));
  if (duration_hours > 0) {
    for (auto& [id, rec] : authenticated_players) {
      if (rec.username != username) continue;
      Ban b;
      b.user_id = rec.user_id;
      if (b.user_id == 0) b.username = rec.username;
      b.until = vz::Platform::get_unix_time() + duration_hours * 3600.0;
      bans.push_back(b);
      break;
    }
  }
  return admin_kick(username, "Banned");
}

void DedicatedServer::admin_broadcast(const std::string& message) { broadcast_message(message, "[ADMIN]"); }

void DedicatedServer::admin_change_map(const std::string& map_name) {
  log_info("Admin changing map to: " + clean_name(map_name));
  load_game(config->default_game_mode, map_name);
}

void DedicatedServer::admin_change_mode(const std::string& mode_name) {
  log_info("Admin changing mode to: " + clean_name(mode_name));
  load_game(mode_name, config->default_map);
}

bool DedicatedServer::restart_match() {
  BaseGameMode* mode = current_game_mode.get();
  if (!mode) return false;
  if (mode->current_state == BaseGameMode::GameState::ENDING || mode->current_state == BaseGameMode::GameState::ENDED)
    return false;
  mode->end_game();
  return true;
}

void DedicatedServer::stop_server() {
  if (!is_running) return;
  log_info("Stopping server...");
  is_running = false;
  ++load_generation_;
  std::vector<int> ids;
  for (auto& [id, rec] : authenticated_players) ids.push_back(id);
  for (auto& [id, left] : pending_auth) ids.push_back(id);
  pending_auth.clear();
  for (int id : ids) {
    log_info(fmt::format("Kicking player peer_id={}: {}", id, "Server shutting down"));
    if (services_->has_relay()) services_->send_kick(id, "Server shutting down");
    // The notice is queued before the close, so it still goes out.
    services_->drop_peer(id);
  }
  // The port tells the service which of this machine's servers is going.
  if (config->api_enabled && _api_usable())
    run(_post_and_forget("/servers/unregister", vz::Variant{{"port", services_->get_bound_port()}}.dump(), true));
  services_->disconnect_from_server();
  log.close();
  server_stopped.emit();
  log_info("Server stopped");
}

}  // namespace game
