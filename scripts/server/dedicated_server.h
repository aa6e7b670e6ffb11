#pragma once
// The headless game server: hosts the game, authenticates joining pilots
// within a window, flies their ships from their input records, sends state
// snapshots at the tick rate, scores kills through the game mode, respawns,
// rotates maps and modes, talks to the account service and obeys the
// operator consoles (its siblings "Console" and "RCON").
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/server/server_control.h"
#include "scripts/server/server_log.h"
#include "scripts/services/dedicated_server_hooks.h"

namespace vz {
class Platform;
}

namespace game {

class BaseGameMode;
class ServerConfig;
class ServerServices;

class DedicatedServer : public vz::Node,
                        public ServerControl,
                        public ModeAnnouncer,
                        public DedicatedServerHooks {
 public:
  static constexpr double AUTH_TIMEOUT = 10.0;
  static constexpr double KICK_DROP_DELAY = 0.5;
  static constexpr double NEXT_GAME_DELAY = 5.0;
  static constexpr int REQUEST_TIMEOUT_MS = 10000;
  static constexpr int RATE_WINDOW_MS = 1000;
  // Seconds between two "Tick stats" debug lines.
  static constexpr double STATS_INTERVAL = 10.0;
  // How often the mode's sync record is checked for changes, and the longest
  // a client goes without one (the match clock).
  static constexpr double MODE_SYNC_INTERVAL = 0.1;
  static constexpr double MODE_SYNC_KEEPALIVE = 1.0;
  static constexpr const char* FALLBACK_ARENA = "scenes/game/arena";
  static constexpr const char* ARENA_PREFIX = "scenes/game/arenas/";
  // What an anonymous pilot, or one the account service gives no owned
  // choice for, flies.
  static constexpr int DEFAULT_SHIP_ID = 1;

  struct PlayerRecord {
    std::string username = "Unknown";
    long long user_id = 0;
    std::string clan_tag;
    double connected_at = 0.0;
    int ship_id = DEFAULT_SHIP_ID;
    int team = 0;
  };
  struct RateWindow {
    int count = 0;
    long long reset_time = 0;  // engine clock, ms
    int dropped = 0;
  };
  struct Ban {
    long long user_id = 0;
    std::string username;  // when the id is 0
    double until = 0.0;    // Unix seconds
  };

  DedicatedServer();
  ~DedicatedServer() override;

  // The services to run on; without one, entering the tree makes the
  // default bridge to the game's own services.
  void set_services(std::unique_ptr<ServerServices> services);
  ServerServices* get_services() const { return services_.get(); }
  // Takes this configuration instead of reading the command line at start.
  void set_config(std::shared_ptr<ServerConfig> config);

  std::shared_ptr<ServerConfig> config;
  bool is_running = false;
  double uptime = 0.0;
  int current_map_index = 0;
  int current_mode_index = 0;
  vz::NodeRef<BaseGameMode> current_game_mode;
  vz::NodeRef<vz::Node> arena;
  // Peer id to record, in the order the players authenticated.
  std::vector<std::pair<int, PlayerRecord>> authenticated_players;
  std::map<int, double> pending_auth;
  double tick_accumulator = 0.0;
  long long tick_count = 0;
  std::map<int, RateWindow> player_input_counts;
  std::vector<Ban> bans;
  ServerLog log;

  vz::Signal<> server_started;
  vz::Signal<> server_stopped;
  vz::Signal<int, std::string> player_authenticated;
  vz::Signal<vz::Variant> match_completed;

  // Relay entry points.
  void _handle_authenticate(int peer_id, const std::string& token) override;
  void _handle_player_input(int peer_id, const vz::Variant& input_data) override;
  std::optional<PeerPlayer> _get_authenticated_player(int peer_id) const override;
  // Counts one chat line of the pilot against max_chat_rate per second.
  bool _allow_chat(int peer_id) override;

  void log_error(const std::string& m) { log.log_error(m); }
  void log_warn(const std::string& m) { log.log_warn(m); }
  void log_info(const std::string& m) { log.log_info(m); }
  void log_debug(const std::string& m) { log.log_debug(m); }

  // Game flow.
  void load_game(const std::string& mode_name, const std::string& map_name);
  const std::string& get_loaded_mode() const { return loaded_mode_; }
  const std::string& get_loaded_map() const { return loaded_map_; }
  // Sends the whole game state, roster and all, to one pilot.
  void _send_game_state(int peer_id);
  const PlayerRecord* get_player_record(int peer_id) const;
  void _kick_player(int peer_id, const std::string& reason);
  // Whether `name` may become part of a scene path.
  static bool is_valid_map_name(const std::string& name);
  // The next (map index, mode index) of the rotation.
  static std::pair<int, int> next_rotation(int map_index, int mode_index, std::size_t maps, std::size_t modes);
  // An account-service request's failure in words.
  static std::string request_failure_text(int result, int status, const std::string& url);
  // Whether the account service may be sent the server key at `url`
  // (https, or http to this machine); `loopback` tells which.
  static bool is_allowed_api_url(const std::string& url, bool* loopback = nullptr);
  // Why no pilot can join with this configuration; "" when pilots can.
  static std::string joining_problem(const ServerConfig& c);
  // The ship a validated pilot flies: the account service's "equipped_ship"
  // when its "ships" (records with "ship_id", or plain ids) say the pilot
  // owns it, else the Warbird. Nothing the client says plays a part.
  static int ship_from_validation(const vz::Variant& reply);

  // ModeAnnouncer
  void broadcast_message(const std::string& message, const std::string& sender = "Server") override;

  // ServerControl
  vz::Variant get_server_stats() const override;
  vz::Variant get_player_list() const override;
  bool admin_kick(const std::string& username, const std::string& reason = "Kicked by admin") override;
  bool admin_ban(const std::string& username, int duration_hours = 24) override;
  void admin_broadcast(const std::string& message) override;
  void admin_change_map(const std::string& map_name) override;
  void admin_change_mode(const std::string& mode_name) override;
  bool restart_match() override;
  void stop_server() override;
  const ServerConfig& get_config() const override { return *config; }

  // Frame-time figures since start: mean and worst milliseconds of a whole
  // frame (input, physics, snapshots and the rest) that ran a tick.
  double get_mean_tick_ms() const { return tick_samples_ ? tick_time_total_ms_ / tick_samples_ : 0.0; }
  double get_max_tick_ms() const { return tick_time_max_ms_; }
  // Ticks that fell due in a frame that already ran one, and so went out in
  // its snapshot, since start.
  long long get_folded_ticks() const { return folded_total_; }

  void _ready() override;
  void _process(double delta) override;
  void _exit_tree() override;

 private:
  void _start_server();
  void _run_tick();
  void _advance_auth_windows(double delta);
  void _on_player_connected(int peer_id);
  void _on_player_disconnected(int peer_id);
  void _complete_authentication(int peer_id, const std::string& username, long long user_id,
                                const std::string& clan_tag, int ship_id = DEFAULT_SHIP_ID);
  void _spawn_player(int peer_id);
  glm::vec3 _spawn_position(int team);
  void _on_ship_destroyed(int peer_id, int killer_id);
  void _on_game_ended(int winner);
  void _finish_match();
  bool _check_rate(int peer_id);
  bool _is_banned(long long user_id, const std::string& username);
  PlayerRecord* _record(int peer_id);
  void _free_game();
  void _schedule_load(const std::string& mode, const std::string& map);
  void _log_tick_stats();
  // Game modes (dedicated_server_modes.cpp): the mode's events in the log,
  // and its sync record to every client whenever it changes.
  void _connect_mode_log(BaseGameMode* mode);
  void _sync_mode_state(double delta);
  void _account_last_frame();
  void _route_output_to_log();
  void _route_services_to_log();
  void _unroute_output();

  // Account service.
  bool _api_usable() const;
  std::vector<std::string> _api_headers(bool with_body) const;
  vz::Task<> _register_with_master();
  vz::Task<> _post_and_forget(std::string path, std::string body, bool with_body);
  vz::Task<> _validate_and_complete(int peer_id, std::string token);
  vz::Task<> _drop_later(int peer_id);
  vz::Task<> _respawn_later(int peer_id, std::uint64_t life);
  vz::Task<> _load_later(std::string mode, std::string map, std::uint64_t generation);

  std::unique_ptr<ServerServices> services_;
  std::map<int, std::string> pending_address_;
  // The game state's roster, kept between joins and mended from the first
  // line that no longer matches its record: every joining pilot is sent it,
  // so a few hundred reconnecting at once would build it over and over.
  struct RosterLine {
    int id = 0;
    std::string username;
    int team = 0;
    int ship_id = 0;
  };
  std::vector<RosterLine> roster_lines_;
  vz::Variant roster_ = vz::Variant::object();
  void _refresh_roster();
  vz::Variant _game_state_without_roster() const;
  std::map<int, RateWindow> chat_counts_;
  std::string loaded_mode_;
  std::string loaded_map_;
  // Bumped by every load; a waiting load of an older generation does nothing.
  std::uint64_t load_generation_ = 0;
  // Bumped per spawn of a player, so a respawn waits for the ship it was for.
  std::map<int, std::uint64_t> ship_life_;
  std::uint64_t next_life_ = 1;
  bool api_loopback_warned_ = false;
  bool ended_handled_ = false;
  double tick_time_total_ms_ = 0.0;
  double tick_time_max_ms_ = 0.0;
  long long tick_samples_ = 0;
  long long folded_total_ = 0;
  double stats_clock_ = 0.0;
  std::string last_mode_sync_;
  double mode_sync_clock_ = 0.0;
  double mode_sync_keepalive_ = 0.0;
  // One "Tick stats" window: seconds of the monotonic clock.
  struct StatsWindow {
    long long ticks = 0, frames = 0, folded = 0, skipped = 0;
    double busy = 0.0, worst = 0.0, physics = 0.0, input = 0.0, snapshots = 0.0;
    double started = -1.0, cpu_started = 0.0, game_cpu_started = 0.0;
  };
  StatsWindow window_;
  double input_seconds_ = 0.0;     // spent on input records in the current frame
  double snapshot_seconds_ = 0.0;  // spent on the current frame's snapshot
  bool frame_ran_tick_ = false;
  vz::Platform* routed_os_ = nullptr;
  vz::NodeRef<vz::Node> routed_logger_;
};

}  // namespace game
