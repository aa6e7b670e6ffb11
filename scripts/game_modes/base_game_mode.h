#pragma once
// The rule set of one match: match state, team scores and score limit, the
// match clock, per-player kills, deaths and points, team balancing and kill
// points. Real modes derive from it and fill the hooks.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace game {

class BaseShip;
class ModeHost;
class ModeAnnouncer;

class BaseGameMode : public vz::Node {
 public:
  // The match's own state (not the game manager's).
  enum class GameState { WAITING = 0, STARTING = 1, PLAYING = 2, ENDING = 3, ENDED = 4 };

  static constexpr int TEAM_NONE = 0;
  static constexpr int TEAM_1 = 1;
  static constexpr int TEAM_2 = 2;

  struct PlayerRecord {
    int team = TEAM_NONE;
    int kills = 0;
    int deaths = 0;
    int score = 0;
    double spawn_time = 0.0;
    // {"team", "kills", "deaths", "score", "spawn_time"}
    vz::Variant to_variant() const;
  };

  GameState current_state = GameState::WAITING;
  std::map<int, int> team_scores{{TEAM_1, 0}, {TEAM_2, 0}};
  std::map<int, std::string> team_names{{TEAM_1, "Blue Team"}, {TEAM_2, "Red Team"}};
  // RGBA, 0 to 1.
  std::map<int, glm::vec4> team_colors{{TEAM_1, {0.2f, 0.4f, 1.0f, 1.0f}}, {TEAM_2, {1.0f, 0.3f, 0.2f, 1.0f}}};

  // Settings.
  double match_duration = 600.0;
  int score_limit = 0;  // 0: no limit
  int min_players = 2;
  int max_players = 32;
  double respawn_time = 3.0;
  double warmup_time = 10.0;

  double time_remaining = 0.0;
  double match_start_time = 0.0;  // Unix seconds of the last start_game
  // Player id to record, in the order the players were added.
  std::vector<std::pair<int, PlayerRecord>> players;
  std::vector<int> spectators;

  vz::Signal<> game_started;
  vz::Signal<int> game_ended;                      // winning_team
  vz::Signal<int, int> score_updated;              // team, score
  vz::Signal<int, int, std::string> player_scored;  // player_id, points, reason
  vz::Signal<std::string> objective_changed;       // objective

  // Called by the server after each load, before start_warmup: takes the
  // mode's set-up data from the loaded arena. Base: nothing to set up.
  virtual void setup_from_arena(vz::Node* arena);

  // False on a client's copy of the server's mode: it only shows what the
  // server's sync records say and never applies a rule of its own.
  bool runs_rules = true;
  // The record that carries the match to every client, and its reception.
  // Base: an empty record, and nothing taken.
  virtual vz::Variant get_state_for_sync() const;
  virtual void apply_sync_state(const vz::Variant& state);

  void start_warmup();
  void start_game();
  void end_game();
  void pause_game();
  void resume_game();

  void add_score(int team, int points);
  int get_winning_team() const;
  int get_score(int team) const;

  void add_player(int player_id, int team = TEAM_NONE);
  void remove_player(int player_id);
  int get_player_team(int player_id) const;
  void set_player_team(int player_id, int team);
  int get_team_with_fewer_players() const;
  std::vector<int> get_team_players(int team) const;
  // The record of a player, null without one.
  PlayerRecord* get_player_record(int player_id);
  const PlayerRecord* get_player_record(int player_id) const;

  virtual glm::vec3 get_spawn_point(int team);
  virtual glm::vec3 get_random_spawn_point(int team);

  void on_player_kill(int killer_id, int victim_id);
  virtual int calculate_kill_points(int killer_id, int victim_id);

  virtual std::string get_mode_name() const;
  virtual std::string get_mode_description() const;
  virtual std::string get_objective_text() const;

  std::string get_formatted_time() const;
  // {"duration", "team_scores", "players", "winner"}; number keys as decimal text.
  vz::Variant get_match_stats() const;

  // A subclass that overrides these runs the base's first.
  void _ready() override;
  void _process(double delta) override;

 protected:
  BaseGameMode();

  virtual void _on_game_start() {}
  virtual void _on_game_end(int /*winner*/) {}
  virtual void _on_player_added(int /*player_id*/, int /*team*/) {}
  virtual void _on_player_removed(int /*player_id*/) {}
  virtual void _on_kill(int /*killer_id*/, int /*victim_id*/) {}

  // The optional collaborators; null when absent.
  ModeHost* find_mode_host() const;
  ModeAnnouncer* find_announcer() const;
  // Hands a finished text to the server's broadcast, when there is a server.
  void announce(const std::string& message) const;
  // Seconds of the engine clock (the tree's time), 0 outside a tree.
  double engine_time() const;
  // That player's ship through the game manager; null without one.
  BaseShip* find_player_ship(int player_id) const;
  // Only a living ship out of dock takes flags or holds zones.
  static bool is_ship_in_play(const BaseShip* ship);
  // Takes "scores", "time_remaining" and "state" where present and well-formed.
  void apply_common_sync(const vz::Variant& state);
  // Adds "scores", "time_remaining" and "state".
  void write_common_sync(vz::Variant& state) const;

 private:
  vz::Task<> _run_warmup(double seconds);
  int winning_team_ = TEAM_NONE;
};

}  // namespace game
