#pragma once
// Kill scoring: in a team match every kill of an enemy is a point for the
// killer's team. Kill streaks and multi-kills pay bonus points and are
// announced; team kills cost points. Pilots spawn where no ship is near.
#include <map>
#include <string>
#include <vector>

#include "scripts/game_modes/base_game_mode.h"

namespace game {

class DeathmatchMode : public BaseGameMode {
 public:
  enum class DeathmatchType { FREE_FOR_ALL = 0, TEAM = 1 };

  struct StreakBonus {
    int streak;
    const char* name;
    int xp;
  };
  // Kills within the window (2 to 8) to the multi-kill's name.
  static const std::map<int, std::string> MULTI_KILL_NAMES;
  static const std::vector<StreakBonus> STREAK_BONUSES;

  DeathmatchMode();

  // Settings.
  DeathmatchType deathmatch_type = DeathmatchType::TEAM;
  int kill_limit = 50;
  double multi_kill_window = 4.0;

  // Kills since the player's last death.
  std::map<int, int> player_kill_streaks;
  // Engine-clock times of the player's recent kills.
  std::map<int, std::vector<double>> player_recent_kills;
  std::vector<glm::vec3> spawn_points;
  std::vector<glm::vec3> team1_spawns;
  std::vector<glm::vec3> team2_spawns;

  vz::Signal<int, int> kill_streak;  // player_id, streak
  vz::Signal<int, int> multi_kill;   // player_id, kill_count

  // Empty team lists fall back to `spawns`. The arena is not kept.
  void setup(vz::Node* arena, const std::vector<glm::vec3>& spawns, const std::vector<glm::vec3>& team1 = {},
             const std::vector<glm::vec3>& team2 = {});
  // Takes the arena's team spawn markers.
  void setup_from_arena(vz::Node* arena) override;

  int get_player_streak(int player_id) const;
  // Highest score, first in record order on a tie; -1 when nobody is above -1.
  int get_leading_player() const;

  // {"scores", "time_remaining", "state", "type", "streaks"}
  vz::Variant get_state_for_sync() const override;
  // Takes "scores", "time_remaining", "state" and "streaks" where present and
  // well-formed; anything else is ignored.
  void apply_sync_state(const vz::Variant& state) override;

  int calculate_kill_points(int killer_id, int victim_id) override;
  glm::vec3 get_spawn_point(int team) override;
  glm::vec3 get_random_spawn_point(int team) override;
  std::string get_mode_name() const override;
  std::string get_mode_description() const override;
  std::string get_objective_text() const override;

  void _ready() override;
  void _process(double delta) override;

 protected:
  void _on_game_start() override;
  void _on_player_added(int player_id, int team) override;
  void _on_kill(int killer_id, int victim_id) override;

 private:
  // The local pilot's own name, else "Player %d".
  std::string _player_name(int player_id) const;
  void _prune_recent_kills(std::vector<double>& times, double now) const;
  bool _is_team_kill(int killer_id, int victim_id) const;
  // Adds bonus points to a killer with a record and reports them.
  bool _award(int player_id, int points, const std::string& reason);
};

}  // namespace game
