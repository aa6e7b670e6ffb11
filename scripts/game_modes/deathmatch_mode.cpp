/*
 * Scores kills and chooses where pilots appear. Each kill passes through _on_kill, which updates
 * two maps keyed by player id, the running streaks and the recent kill times, and pays bonuses
 * from them through _award. calculate_kill_points reads the same streaks to weigh a kill. The maps
 * gain a player's entry at game start or when the player is added, and a killer without one earns
 * no streak or multi-kill bonus. Spawn choice is separate: a random point from the team's list in
 * a team match, otherwise the point farthest from its nearest ship.
 */
#include "scripts/game_modes/deathmatch_mode.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "scripts/game_modes/mode_host.h"

namespace game {

// A count above 8 has no entry here: multi_kill still fires for it, but no points are paid and
// nothing is announced.
const std::map<int, std::string> DeathmatchMode::MULTI_KILL_NAMES = {
    {2, "Double Kill"}, {3, "Triple Kill"}, {4, "Quad Kill"},    {5, "Penta Kill"},
    {6, "Mega Kill"},   {7, "Ultra Kill"},  {8, "Monster Kill"},
};

// Matched by equality against the new streak, so a bonus pays once per climb: kill 5 pays 100,
// kills 6 to 9 pay nothing from this table, kill 10 pays 200.
const std::vector<DeathmatchMode::StreakBonus> DeathmatchMode::STREAK_BONUSES = {
    {5, "Killing Spree", 100}, {10, "Rampage", 200}, {15, "Dominating", 300},
    {20, "Unstoppable", 500},  {25, "Godlike", 1000},
};

namespace {

// The whole text must be a number that fits an int: "12" and "-3" parse, while "12a", an empty
// text or an overflowing number gives none.
std::optional<int> parse_id(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Accepts a float only when it holds a whole number, so 3.0 reads as 3 and 3.5 as absent. The
// range checks come before the casts, which would otherwise lose or corrupt the value.
std::optional<int> as_int(const vz::Variant& v) {
  if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(d);
  }
  return std::nullopt;
}

}  // namespace

DeathmatchMode::DeathmatchMode() { set_name("DeathmatchMode"); }

void DeathmatchMode::_ready() {
  BaseGameMode::_ready();
  // Set after the base call, so these values win over any assigned there. kill_limit is copied
  // once, so it has to be set before this runs to count as the score limit.
  score_limit = kill_limit;
  match_duration = 600.0;
}

void DeathmatchMode::_process(double delta) {
  BaseGameMode::_process(delta);
  const double now = engine_time();
  for (auto& [id, times] : player_recent_kills) _prune_recent_kills(times, now);
}

void DeathmatchMode::_prune_recent_kills(std::vector<double>& times, double now) const {
  // The window is open at its far end: with 4.0 seconds, a kill at 10.0 still counts at 13.9 and
  // is gone at 14.0.
  std::erase_if(times, [&](double t) { return !(now - t < multi_kill_window); });
}

void DeathmatchMode::setup(vz::Node* /*arena*/, const std::vector<glm::vec3>& spawns,
                           const std::vector<glm::vec3>& team1, const std::vector<glm::vec3>& team2) {
  spawn_points = spawns;
  team1_spawns = team1.empty() ? spawns : team1;
  team2_spawns = team2.empty() ? spawns : team2;
}

// Without an arena the present lists stay as they are. A missing container gives an empty list,
// which setup then replaces with the combined one: with three markers for team 1 and none for team
// 2, both teams use those three.
void DeathmatchMode::setup_from_arena(vz::Node* arena) {
  if (!arena) return;
  auto markers = [arena](const char* path) {
    std::vector<glm::vec3> points;
    if (vz::Node* container = arena->get_node(path))
      for (vz::Node* child : container->get_children())
        if (auto* marker = dynamic_cast<vz::Node3D*>(child)) points.push_back(marker->get_global_position());
    return points;
  };
  const auto team1 = markers("GameElements/SpawnPoints/Team1Spawns");
  const auto team2 = markers("GameElements/SpawnPoints/Team2Spawns");
  std::vector<glm::vec3> all = team1;
  all.insert(all.end(), team2.begin(), team2.end());
  setup(arena, all, team1, team2);
}

int DeathmatchMode::get_player_streak(int player_id) const {
  auto it = player_kill_streaks.find(player_id);
  return it == player_kill_streaks.end() ? 0 : it->second;
}

int DeathmatchMode::get_leading_player() const {
  int leader = -1;
  int best = -1;
  for (const auto& [id, record] : players) {
    if (record.score > best) {
      best = record.score;
      leader = id;
    }
  }
  return leader;
}

vz::Variant DeathmatchMode::get_state_for_sync() const {
  vz::Variant state = vz::Variant::object();
  write_common_sync(state);
  state["type"] = static_cast<int>(deathmatch_type);
  vz::Variant streaks = vz::Variant::object();
  // JSON object keys are text, so ids are written as strings and parse_id turns them back in
  // apply_sync_state.
  for (const auto& [id, streak] : player_kill_streaks) vz::append_new_key(streaks, std::to_string(id), streak);
  state["streaks"] = std::move(streaks);
  return state;
}

void DeathmatchMode::apply_sync_state(const vz::Variant& state) {
  if (!state.is_object()) return;
  apply_common_sync(state);
  if (auto it = state.find("streaks"); it != state.end() && it->is_object()) {
    // Filled aside and then moved in whole, so a player missing from the record loses the old
    // streak, and a malformed entry drops only itself.
    std::map<int, int> streaks;
    for (const auto& [key, value] : it->items()) {
      const auto id = parse_id(key);
      const auto streak = as_int(value);
      if (id && streak) streaks[*id] = *streak;
    }
    player_kill_streaks = std::move(streaks);
  }
}

bool DeathmatchMode::_is_team_kill(int killer_id, int victim_id) const {
  // A suicide is excluded here because _on_kill handles it on its own path.
  return deathmatch_type == DeathmatchType::TEAM && killer_id != victim_id &&
         get_player_team(killer_id) == get_player_team(victim_id);
}

int DeathmatchMode::calculate_kill_points(int killer_id, int victim_id) {
  // Killing a teammate earns nothing; the penalty follows in _on_kill.
  if (_is_team_kill(killer_id, victim_id)) return 0;
  // Streaks are read as they stand at the call. A victim on 4 and a killer on 3 add 5*4 + 2*3 = 26
  // to the base points. Using find keeps the lookup from creating entries for unknown ids.
  int points = BaseGameMode::calculate_kill_points(killer_id, victim_id);
  if (auto it = player_kill_streaks.find(victim_id); it != player_kill_streaks.end()) points += 5 * it->second;
  if (auto it = player_kill_streaks.find(killer_id); it != player_kill_streaks.end()) points += 2 * it->second;
  return points;
}

// Changes the player's own score, not the team's, and does so before the signal, so listeners see
// the new total. The result lets callers announce only what was really paid.
bool DeathmatchMode::_award(int player_id, int points, const std::string& reason) {
  PlayerRecord* record = get_player_record(player_id);
  if (!record) return false;
  record->score += points;
  player_scored.emit(player_id, points, reason);
  return true;
}

std::string DeathmatchMode::_player_name(int player_id) const {
  if (ModeHost* host = find_mode_host()) {
    const int local = host->get_local_player_id();
    // An id of 0 means there is no local pilot, so it must not match a player.
    if (local != 0 && player_id == local) return host->get_local_player_name();
  }
  return fmt::format("Player {}", player_id);
}

void DeathmatchMode::_on_game_start() {
  player_kill_streaks.clear();
  player_recent_kills.clear();
  // Entries are made up front because _on_kill looks ids up and skips those it does not find.
  for (const auto& [id, record] : players) {
    player_kill_streaks[id] = 0;
    player_recent_kills[id] = {};
  }
}

void DeathmatchMode::_on_player_added(int player_id, int /*team*/) {
  player_kill_streaks[player_id] = 0;
  player_recent_kills[player_id] = {};
}

void DeathmatchMode::_on_kill(int killer_id, int victim_id) {
  // A suicide ends the streak and nothing more: the return comes before every bonus, penalty and
  // team point, and the recent kill times stay.
  if (killer_id == victim_id) {
    if (auto it = player_kill_streaks.find(killer_id); it != player_kill_streaks.end()) it->second = 0;
    return;
  }
  // A team kill makes no progress toward streaks, multi-kills or their
  // bonuses; it only costs the killer.
  const bool team_kill = _is_team_kill(killer_id, victim_id);

  if (!team_kill) {
    if (auto it = player_kill_streaks.find(killer_id); it != player_kill_streaks.end()) {
      const int streak = ++it->second;
      for (const StreakBonus& bonus : STREAK_BONUSES) {
        if (bonus.streak != streak) continue;
        kill_streak.emit(killer_id, streak);
        if (_award(killer_id, bonus.xp, bonus.name))
          announce(fmt::format("{} is on a {}!", _player_name(killer_id), bonus.name));
      }
    }
    if (auto it = player_recent_kills.find(killer_id); it != player_recent_kills.end()) {
      const double now = engine_time();
      // Pruned here too, so the window holds even when no frame ran since.
      _prune_recent_kills(it->second, now);
      // Added after pruning, so the count includes this kill. With a 4.0 second window and kills
      // at 10, 12 and 15, the last one drops the first and counts 2 again.
      it->second.push_back(now);
      const int count = static_cast<int>(it->second.size());
      if (count >= 2) {
        multi_kill.emit(killer_id, count);
        if (auto name = MULTI_KILL_NAMES.find(count); name != MULTI_KILL_NAMES.end()) {
          // Each step pays on top of the one before: three quick kills bring 100 and then 150, 250
          // in all.
          if (_award(killer_id, count * 50, name->second))
            announce(fmt::format("{}: {}!", _player_name(killer_id), name->second));
        }
      }
    }
  }

  // Checked first because operator[] below would create an entry for an unknown victim.
  if (player_kill_streaks.count(victim_id)) {
    const int victim_streak = player_kill_streaks[victim_id];
    // _award stands last because it pays as a side effect, and must run only once the other
    // conditions hold. Ending a streak of 7 pays 70. The reset below comes after the value is read
    // and also follows a team kill.
    if (victim_streak >= 5 && !team_kill && _award(killer_id, 10 * victim_streak, "streak_ended"))
      announce(fmt::format("{} ended {}'s killing spree!", _player_name(killer_id), _player_name(victim_id)));
    player_kill_streaks[victim_id] = 0;
  }

  if (deathmatch_type == DeathmatchType::TEAM) {
    if (team_kill) {
      _award(killer_id, -50, "team_kill");
    } else {
      add_score(get_player_team(killer_id), 1);  // no team (0): nothing
    }
  }
  // Free-for-all kills are not added to the team scores: those hold only
  // the two teams, and a player id there would credit a team.
}

glm::vec3 DeathmatchMode::get_spawn_point(int team) {
  if (deathmatch_type == DeathmatchType::FREE_FOR_ALL) return get_random_spawn_point(team);
  // Any team other than TEAM_1 draws from the second list.
  const std::vector<glm::vec3>& list = team == TEAM_1 ? team1_spawns : team2_spawns;
  if (list.empty()) return glm::vec3(0.0f);
  std::size_t index = 0;
  // The random source belongs to the tree; outside one the first point is used.
  if (get_tree()) index = static_cast<std::size_t>(get_tree()->random().randi_range(0, static_cast<int64_t>(list.size()) - 1));
  return list[index];
}

// For each point, finds the distance to the closest ship and keeps the point where that is
// largest. If A has ships at 50 and 300 and B at 120 and 130, B wins with 120 against 50. Ships of
// all recorded players count, teammates included.
glm::vec3 DeathmatchMode::get_random_spawn_point(int /*team*/) {
  if (spawn_points.empty()) return glm::vec3(0.0f);
  std::vector<glm::vec3> ships;
  if (ModeHost* host = find_mode_host()) {
    for (const auto& [id, record] : players)
      if (auto position = host->get_player_ship_position(id)) ships.push_back(*position);
  }
  glm::vec3 best = spawn_points.front();
  double best_distance = 0.0;
  for (const glm::vec3& point : spawn_points) {
    // With no ships every point scores the same 9999, and the strict comparison below keeps the
    // first one.
    double nearest = 9999.0;
    if (!ships.empty()) {
      nearest = std::numeric_limits<double>::infinity();
      for (const glm::vec3& ship : ships) nearest = std::min(nearest, static_cast<double>(glm::distance(point, ship)));
    }
    if (nearest > best_distance) {
      best_distance = nearest;
      best = point;
    }
  }
  // Shifts the copy by up to 5 units along x and z, so pilots sent to the same point seldom
  // overlap exactly; the height and the stored point stay unchanged.
  if (get_tree()) {
    vz::Random& random = get_tree()->random();
    best.x += static_cast<float>(random.randf_range(-5.0, 5.0));
    best.z += static_cast<float>(random.randf_range(-5.0, 5.0));
  }
  return best;
}

std::string DeathmatchMode::get_mode_name() const {
  return deathmatch_type == DeathmatchType::TEAM ? "Team Deathmatch" : "Free For All";
}

std::string DeathmatchMode::get_mode_description() const {
  if (deathmatch_type == DeathmatchType::TEAM)
    return fmt::format("Work with your team to reach {} kills first!", kill_limit);
  return fmt::format("Every pilot for themselves! First to {} kills wins.", kill_limit);
}

std::string DeathmatchMode::get_objective_text() const {
  if (deathmatch_type == DeathmatchType::TEAM) return "Eliminate the enemy team!";
  return fmt::format("Kill everyone! First to {} wins.", kill_limit);
}

}  // namespace game
