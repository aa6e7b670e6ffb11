/*
 * Runs one match as a state machine: start_warmup waits on a tree timer, start_game resets the
 * clock and scores and enters PLAYING, and _process counts down until end_game settles the winner.
 * A match also ends when add_score brings a team to the limit. Kills come in through
 * on_player_kill, which updates the records in players and then calls the _on_kill hook. The start
 * and end hooks run before the matching signals. apply_common_sync is a second way in: it writes
 * scores, clock and state straight from a received record.
 */
#include "scripts/game_modes/base_game_mode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/game_modes/sync_values.h"
#include "scripts/ships/base_ship.h"

namespace game {

vz::Variant BaseGameMode::PlayerRecord::to_variant() const {
  vz::Variant v = vz::Variant::object();
  v["team"] = team;
  v["kills"] = kills;
  v["deaths"] = deaths;
  v["score"] = score;
  v["spawn_time"] = spawn_time;
  return v;
}

BaseGameMode::BaseGameMode() : vz::Node("GameMode") {}

void BaseGameMode::setup_from_arena(vz::Node* /*arena*/) {}

vz::Variant BaseGameMode::get_state_for_sync() const { return vz::Variant::object(); }

void BaseGameMode::apply_sync_state(const vz::Variant& /*state*/) {}

void BaseGameMode::write_common_sync(vz::Variant& state) const {
  vz::Variant scores = vz::Variant::object();
  for (const auto& [team, score] : team_scores) scores[std::to_string(team)] = score;
  state["scores"] = scores;
  state["time_remaining"] = time_remaining;
  state["state"] = static_cast<int>(current_state);
}

// Each field is taken on its own, so a missing or malformed one leaves the current value and does
// not block the others. Values are written directly: a state of ENDED arriving here does not run
// end_game or emit game_ended.
void BaseGameMode::apply_common_sync(const vz::Variant& state) {
  if (!state.is_object()) return;
  if (auto it = state.find("scores"); it != state.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      const auto team = sync::parse_id(key);
      const auto score = sync::as_int(value);
      if (team && score && (*team == TEAM_1 || *team == TEAM_2)) team_scores[*team] = *score;
    }
  }
  if (auto it = state.find("time_remaining"); it != state.end() && it->is_number()) {
    const double t = it->get<double>();
    if (std::isfinite(t)) time_remaining = std::max(0.0, t);
  }
  if (auto it = state.find("state"); it != state.end()) {
    const auto s = sync::as_int(*it);
    if (s && *s >= 0 && *s <= static_cast<int>(GameState::ENDED)) current_state = static_cast<GameState>(*s);
  }
}

BaseShip* BaseGameMode::find_player_ship(int player_id) const {
  ModeHost* host = find_mode_host();
  return host ? host->get_player_ship(player_id) : nullptr;
}

bool BaseGameMode::is_ship_in_play(const BaseShip* ship) {
  return ship && ship->is_alive && !ship->is_docked && !ship->is_queued_for_deletion();
}

void BaseGameMode::_ready() { time_remaining = match_duration; }

void BaseGameMode::_process(double delta) {
  if (current_state != GameState::PLAYING) return;
  // Never below zero: the clock is shown and reported as it stands.
  time_remaining = std::max(0.0, time_remaining - delta);
  if (time_remaining <= 0.0) end_game();
}

void BaseGameMode::start_warmup() {
  current_state = GameState::STARTING;
  if (!is_inside_tree()) return;  // nothing to count the wait with
  run(_run_warmup(warmup_time));
}

vz::Task<> BaseGameMode::_run_warmup(double seconds) {
  auto timer = get_tree()->create_timer(seconds);
  co_await timer->timeout;
  // The state may have moved on during the wait. If start_game was called directly, or a second
  // warmup already finished, this wait ends without restarting the match.
  if (current_state == GameState::STARTING) start_game();
}

// The clock and scores are reset before the hook and the signal, so both see a fresh match in
// PLAYING.
void BaseGameMode::start_game() {
  current_state = GameState::PLAYING;
  time_remaining = match_duration;
  match_start_time =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  team_scores[TEAM_1] = 0;
  team_scores[TEAM_2] = 0;
  _on_game_start();
  game_started.emit();
}

void BaseGameMode::end_game() {
  // ENDING too: a listener of game_ended (or a score added by the end hook)
  // must not end the match a second time.
  if (current_state == GameState::ENDING || current_state == GameState::ENDED) return;
  current_state = GameState::ENDING;
  // The winner is fixed before the hook runs; points added by _on_game_end or by a listener no
  // longer change it.
  winning_team_ = get_winning_team();
  const int winner = winning_team_;
  // A weak token does not keep the mode alive; it only shows, after a call that runs other code,
  // whether members may still be touched.
  std::weak_ptr<void> alive = life_token();
  _on_game_end(winner);
  if (alive.expired()) return;
  game_ended.emit(winner);
  if (alive.expired()) return;  // a listener freed the mode on the spot
  current_state = GameState::ENDED;
}

// Only processing stops; the state stays PLAYING, which is how resume_game recognises a match it
// may continue. With _process off the clock stands still.
void BaseGameMode::pause_game() {
  if (current_state == GameState::PLAYING) set_process(false);
}

void BaseGameMode::resume_game() {
  if (current_state == GameState::PLAYING) set_process(true);
}

// Listeners get the new total before the limit is tested. With a limit of 5, a team going from 4
// to 5 emits score_updated(team, 5) and then ends the match. A limit of 0 never ends it.
void BaseGameMode::add_score(int team, int points) {
  if (team != TEAM_1 && team != TEAM_2) return;
  const int score = (team_scores[team] += points);
  score_updated.emit(team, score);
  if (score_limit > 0 && score >= score_limit) end_game();
}

int BaseGameMode::get_winning_team() const {
  const int a = get_score(TEAM_1);
  const int b = get_score(TEAM_2);
  if (a > b) return TEAM_1;
  if (b > a) return TEAM_2;
  return TEAM_NONE;
}

int BaseGameMode::get_score(int team) const {
  auto it = team_scores.find(team);
  return it == team_scores.end() ? 0 : it->second;
}

BaseGameMode::PlayerRecord* BaseGameMode::get_player_record(int player_id) {
  for (auto& [id, record] : players)
    if (id == player_id) return &record;
  return nullptr;
}

const BaseGameMode::PlayerRecord* BaseGameMode::get_player_record(int player_id) const {
  for (const auto& [id, record] : players)
    if (id == player_id) return &record;
  return nullptr;
}

// TEAM_NONE asks for automatic balancing, done before the record is written, so a player who is
// added again is still counted in the old team. Adding again also clears kills, deaths and score.
void BaseGameMode::add_player(int player_id, int team) {
  if (team == TEAM_NONE) team = get_team_with_fewer_players();
  PlayerRecord fresh;
  fresh.team = team;
  if (PlayerRecord* existing = get_player_record(player_id)) {
    *existing = fresh;  // a replaced record keeps its place in the order
  } else {
    players.emplace_back(player_id, fresh);
  }
  _on_player_added(player_id, team);
}

// The hook runs while the record still exists, so it can read the player's team or score. An
// unknown id runs no hook.
void BaseGameMode::remove_player(int player_id) {
  if (!get_player_record(player_id)) return;
  _on_player_removed(player_id);
  std::erase_if(players, [player_id](const auto& entry) { return entry.first == player_id; });
}

int BaseGameMode::get_player_team(int player_id) const {
  const PlayerRecord* r = get_player_record(player_id);
  return r ? r->team : TEAM_NONE;
}

void BaseGameMode::set_player_team(int player_id, int team) {
  if (PlayerRecord* r = get_player_record(player_id)) r->team = team;
}

// With equal teams the answer is TEAM_1: 2 against 2 gives TEAM_1, 3 against 2 gives TEAM_2.
// Players without a team are not counted.
int BaseGameMode::get_team_with_fewer_players() const {
  int team1 = 0;
  int team2 = 0;
  for (const auto& [id, record] : players) {
    if (record.team == TEAM_1) ++team1;
    else if (record.team == TEAM_2) ++team2;
  }
  return team1 <= team2 ? TEAM_1 : TEAM_2;
}

std::vector<int> BaseGameMode::get_team_players(int team) const {
  std::vector<int> ids;
  for (const auto& [id, record] : players)
    if (record.team == team) ids.push_back(id);
  return ids;
}

glm::vec3 BaseGameMode::get_spawn_point(int /*team*/) { return glm::vec3(0.0f); }

glm::vec3 BaseGameMode::get_random_spawn_point(int /*team*/) { return glm::vec3(0.0f); }

void BaseGameMode::on_player_kill(int killer_id, int victim_id) {
  if (PlayerRecord* killer = get_player_record(killer_id)) {
    killer->kills += 1;
    const int points = calculate_kill_points(killer_id, victim_id);
    // calculate_kill_points is virtual and could change the records; players is a vector, so an
    // added or removed entry can invalidate the earlier pointer.
    if (PlayerRecord* k = get_player_record(killer_id)) k->score += points;
    player_scored.emit(killer_id, points, std::string("kill"));
  }
  // Looked up again: a listener may have changed the records.
  if (PlayerRecord* victim = get_player_record(victim_id)) victim->deaths += 1;
  _on_kill(killer_id, victim_id);
}

// A kill is worth 100, or 150 when the victim's score is strictly higher. Killer 200 against
// victim 300 gives 150; at 300 each it is 100. A missing record on either side leaves 100.
int BaseGameMode::calculate_kill_points(int killer_id, int victim_id) {
  int points = 100;
  const PlayerRecord* killer = get_player_record(killer_id);
  const PlayerRecord* victim = get_player_record(victim_id);
  if (killer && victim && victim->score > killer->score) points += 50;
  return points;
}

std::string BaseGameMode::get_mode_name() const { return "Base Mode"; }

std::string BaseGameMode::get_mode_description() const { return "Base game mode"; }

std::string BaseGameMode::get_objective_text() const { return ""; }

std::string BaseGameMode::get_formatted_time() const {
  // Clamped so that an odd clock value (negative, huge, not a number) still
  // gives a readable text.
  const double t = time_remaining > 0.0 ? std::min(time_remaining, 1.0e9) : 0.0;
  // The fraction is cut, not rounded: 125.9 becomes 125 and prints as 02:05. Minutes are not split
  // into hours, so 3600 prints as 60:00.
  const long long whole = static_cast<long long>(t);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
  return text;
}

vz::Variant BaseGameMode::get_match_stats() const {
  vz::Variant stats = vz::Variant::object();
  stats["duration"] = std::max(0.0, match_duration - std::max(0.0, time_remaining));
  vz::Variant scores = vz::Variant::object();
  for (const auto& [team, score] : team_scores) scores[std::to_string(team)] = score;
  stats["team_scores"] = scores;
  vz::Variant records = vz::Variant::object();
  for (const auto& [id, record] : players) vz::append_new_key(records, std::to_string(id), record.to_variant());
  stats["players"] = std::move(records);
  // winning_team_ may still hold the previous match's result while a new one runs, so it is
  // reported only once the match is decided.
  const bool decided = current_state == GameState::ENDING || current_state == GameState::ENDED;
  stats["winner"] = decided ? winning_team_ : TEAM_NONE;
  return stats;
}

ModeHost* BaseGameMode::find_mode_host() const {
  if (!get_tree()) return nullptr;
  return dynamic_cast<ModeHost*>(get_tree()->get_root()->get_node("GameManager"));
}

ModeAnnouncer* BaseGameMode::find_announcer() const {
  // The server holds its mode as a child; look up the ancestors for it.
  for (vz::Node* n = get_parent(); n; n = n->get_parent())
    if (auto* a = dynamic_cast<ModeAnnouncer*>(n)) return a;
  return nullptr;
}

void BaseGameMode::announce(const std::string& message) const {
  if (ModeAnnouncer* a = find_announcer()) a->broadcast_message(message, "Server");
}

double BaseGameMode::engine_time() const { return get_tree() ? get_tree()->get_time() : 0.0; }

}  // namespace game
