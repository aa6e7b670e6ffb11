#pragma once
// The running game on every peer: the game state, the arena of the current
// map, the match clock, ship spawning by ship id, the registry of players and
// their ships, kills, deaths and score, the end of a match, and the
// exploration-mode death sequence that ends the game when the local ship is
// destroyed. On a client it also spawns the players the server lists; a game
// a server runs is a match, not exploration: its clock and scores follow the
// server's mode, and only the server ends it.
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/services/galaxy_entry.h"
#include "scripts/ships/game_mode_query.h"

namespace vz {
class Label;
}

namespace game {

class BaseGameMode;
class BaseShip;

class GameManager : public vz::Node, public GalaxyEntry, public GameModeQuery, public ModeHost {
 public:
  static constexpr const char* SERVICE_NAME = "GameManager";
  static constexpr const char* ARENA_SCENE_PREFIX = "scenes/game/arenas/";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr const char* ENTRY_SCENE = "scenes/main";
  static constexpr double DEATH_SEQUENCE_TIME = 3.0;
  static constexpr double KICK_NOTICE_TIME = 3.0;

  enum GameState { MENU, CONNECTING, LOADING, LOBBY, PLAYING, PAUSED, MATCH_END, DISCONNECTED };

  GameManager();
  ~GameManager() override;

  GameState current_state = MENU;
  std::string current_mode;
  std::string current_map;
  int local_player_id = 0;
  // Player id to ship; a freed ship reads null (get_player skips it).
  std::map<int, vz::NodeRef<BaseShip>> players;
  // Player id to {"username", "team", "kills", "deaths", "score", "ship"}.
  std::map<int, vz::Variant> player_data;
  double match_time = 0.0;
  double match_duration = std::numeric_limits<double>::infinity();
  std::map<int, int> team_scores{{1, 0}, {2, 0}};
  // The root object of the loaded play scene; the dedicated server sets it
  // to the arena it loads.
  vz::NodeRef<vz::Node> current_arena;
  vz::Variant& _pending_game_state;

  bool is_exploration_mode() const override { return exploration_mode; }
  bool exploration_mode = true;
  // A client in a game a server runs (from its full state until the game is
  // left): a match, not exploration, whose clock and scores are the server's.
  bool is_server_match() const { return _server_match; }

  void enter_galaxy(std::shared_ptr<GalaxyData> galaxy) override;
  void start_game(const std::string& mode, const std::string& map);
  void end_match();
  void leave_game();
  void change_state(GameState new_state);
  BaseShip* spawn_player(int player_id, int ship_id, int team_id, const glm::vec3& position);
  void remove_player(int player_id);
  BaseShip* get_player(int player_id) const;
  BaseShip* get_local_player() const;
  // Live registered ships, by player id.
  std::vector<std::pair<int, BaseShip*>> get_player_ships() const;
  int get_player_count() const { return static_cast<int>(get_player_ships().size()); }
  void add_score(int team, int points);
  void add_kill(int killer_id, int victim_id);
  void _on_player_destroyed(int killer_id, int victim_id);
  // The record reported to the account service at the end of a match.
  vz::Variant build_match_results() const;
  // The match length of a mode word; none for a word without one.
  static std::optional<double> match_length_for(const std::string& mode);
  // The ship scene of a ship id (ids outside 1..8 take the nearest one).
  static std::string ship_scene_for(int ship_id);
  bool is_death_sequence_running() const { return _sequence_kind == SEQUENCE_DEATH; }

  // ModeHost.
  int get_local_player_id() const override { return local_player_id; }
  std::string get_local_player_name() const override;
  std::optional<glm::vec3> get_player_ship_position(int player_id) const override;
  BaseShip* get_player_ship(int player_id) const override { return get_player(player_id); }

  vz::Signal<GameState> game_state_changed;
  vz::Signal<std::string, std::string> match_started;
  vz::Signal<int, std::map<int, int>> match_ended;
  vz::Signal<int, BaseShip*> player_spawned;
  vz::Signal<int, int> player_died;
  vz::Signal<> exploration_death_started;
  vz::Signal<> exploration_death_complete;

  void _ready() override;
  void _process(double delta) override;

  // Relay events (the client acts on them).
  void _on_game_state_received(const vz::Variant& state);
  void _on_server_kicked(const std::string& reason);
  void _on_player_joined(int peer_id, const std::string& username, int team);
  void _on_player_ship(int peer_id, int ship_id);
  void _on_player_left(int peer_id);
  void _on_map_changed(const std::string& mode, const std::string& map);
  void _on_connected_to_server();

 private:
  enum SequenceKind { SEQUENCE_NONE, SEQUENCE_DEATH, SEQUENCE_KICK };
  // Our connections to one player's ship; they end when the entry goes.
  struct ShipLinks {
    vz::ScopedConnection destroyed;
    vz::ScopedConnection fired;
  };
  bool _is_headless() const;
  void _run_local_spawn();
  void _spawn_players_from_state(const vz::Variant& state);
  void _adopt_local_peer_id();
  void _hand_to_arena_as_local(BaseShip* ship);
  glm::vec3 _arena_spawn_point(int team) const;
  void _forget_ship(int player_id);
  void _free_arena();
  void _start_death_sequence();
  void _complete_death_sequence(uint64_t generation);
  void _complete_kick(uint64_t generation);
  vz::Node* _show_overlay(const std::string& name, const std::vector<std::tuple<std::string, glm::vec4, int, float>>& lines);
  void _remove_overlays();
  void _end_session_and_return_to_menu();
  void _return_to_main_menu();
  void _record_player(int player_id, const std::string& username, int team, int ship_id);
  void _set_server_match(bool on);
  void _follow_server_clock();

  std::unique_ptr<vz::Variant> _pending_box;
  bool _server_match = false;
  // The arena's copy of the server's mode, which its sync records keep current.
  vz::NodeRef<BaseGameMode> _mode_view;
  // Ship types the server announced for players about to join.
  std::map<int, int> _announced_ships;
  std::map<int, ShipLinks> _links;
  // Ships spawned without an arena: registered, but in no world.
  std::map<int, std::unique_ptr<BaseShip>> _unplaced_ships;
  bool _local_spawn_pending = false;
  uint64_t _local_spawn_frame = 0;
  SequenceKind _sequence_kind = SEQUENCE_NONE;
  uint64_t _sequence_generation = 0;
  vz::NodeRef<vz::Label> _countdown_label;
};

}  // namespace game
