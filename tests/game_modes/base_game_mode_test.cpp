/*
 * Checks the rules that game modes share, using a mode whose overrides do nothing but log their
 * calls. The tests feed players, kills and scores in directly, or step the scene tree to let time
 * pass, and then compare records, signals and the hook log. Mode, server and tree come from the
 * shared fixture, and a few cases add modes of their own under the same server. Listeners are
 * connected before the call under test, because a signal emitted earlier would not be recorded.
 */
#include "scripts/game_modes/base_game_mode.h"

#include <nlohmann/json.hpp>

#include "mode_fixture.h"
#include "tests/support/temp_dir.h"

using game::BaseGameMode;
using GameState = BaseGameMode::GameState;

namespace {

// The base has no rules of its own to add; this one only records its hooks.
struct PlainMode : BaseGameMode {
  // Tests compare the whole list, so an extra, missing or reordered hook call fails just as a
  // wrong argument does.
  std::vector<std::string> hooks;
  void _on_game_start() override { hooks.push_back("start"); }
  void _on_game_end(int winner) override { hooks.push_back("end " + std::to_string(winner)); }
  void _on_player_added(int id, int team) override {
    hooks.push_back("added " + std::to_string(id) + " " + std::to_string(team));
  }
  void _on_player_removed(int id) override {
    // Runs while the record still exists.
    hooks.push_back("removed " + std::to_string(id) + " team " + std::to_string(get_player_team(id)));
  }
  void _on_kill(int killer, int victim) override {
    hooks.push_back("kill " + std::to_string(killer) + " " + std::to_string(victim));
  }
};

using BaseModeTest = mode_test::ModeTest<PlainMode>;

// add_player without a team picks one by counting teams 1 and 2, and a tie goes to team 1. After
// {1, 2, 1} the counts are 2 and 1, so the new player gets team 2.
TEST_F(BaseModeTest, TeamBalancingFillsTheSmallerTeam) {
  struct Case {
    std::vector<int> existing;  // teams of players already recorded
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, 1}, {{1}, 2}, {{1, 2}, 1}, {{1, 2, 1}, 2}, {{2, 2}, 1}, {{0, 5, 1}, 2},  // other teams are not counted
  };
  for (const Case& c : cases) {
    // Clearing the list directly runs no removal hook and lets one mode serve all the cases.
    mode->players.clear();
    int id = 100;
    for (int team : c.existing) {
      // Writing the record straight into the list skips the balancing and allows teams such as 0
      // and 5. Ids start at 100, so player 1 is new in each case and not a replacement.
      mode->players.emplace_back(id++, BaseGameMode::PlayerRecord{team});
    }
    mode->add_player(1);
    EXPECT_EQ(mode->get_player_team(1), c.expected) << "after " << c.existing.size() << " players";
  }
}

TEST_F(BaseModeTest, PlayerRecordsKeepOrderAndUnknownIdsAreSkipped) {
  mode->add_player(10, 2);
  mode->add_player(11, 1);
  mode->add_player(12, 2);
  EXPECT_EQ(mode->get_team_players(2), (std::vector<int>{10, 12}));
  mode->get_player_record(10)->kills = 4;
  mode->add_player(10, 1);  // replaced: fresh record, same place
  EXPECT_EQ(mode->players.front().first, 10);
  EXPECT_EQ(mode->get_player_record(10)->kills, 0);
  // Player 10 comes first although 11 joined team 1 earlier, because the list follows record order
  // and not the order of joining the team.
  EXPECT_EQ(mode->get_team_players(1), (std::vector<int>{10, 11}));

  mode->set_player_team(11, 2);
  mode->set_player_team(99, 1);  // unknown: nothing
  EXPECT_EQ(mode->get_player_team(11), 2);
  EXPECT_EQ(mode->get_player_team(99), 0);
  EXPECT_EQ(mode->get_player_record(99), nullptr);

  mode->remove_player(99);
  mode->remove_player(11);
  EXPECT_EQ(mode->get_player_record(11), nullptr);
  // Replacing player 10 logs a second "added" and no "removed". Changing a team and removing the
  // unknown 99 log nothing, and 11 leaves with team 2, the team set_player_team gave it.
  EXPECT_EQ(mode->hooks, (std::vector<std::string>{"added 10 2", "added 11 1", "added 12 2", "added 10 1",
                                                   "removed 11 team 2"}));
}

// These modes are never started, so the limit has to work outside PLAYING as well.
TEST_F(BaseModeTest, ScoreLimitEndsTheMatchAtOnce) {
  struct Case {
    int limit;
    std::vector<std::pair<int, int>> adds;  // team, points
    bool ended;
    int winner;
  };
  const std::vector<Case> cases = {
      {5, {{1, 3}, {1, 2}}, true, 1},            // reaches the limit exactly
      {5, {{2, 4}, {1, 1}, {2, 3}}, true, 2},    // goes beyond it
      {5, {{1, 4}, {2, 4}}, false, 0},           // nobody there yet
      {0, {{1, 1000}}, false, 0},                // no limit
      {5, {{3, 10}, {0, 10}}, false, 0},         // not a team
  };
  for (const Case& c : cases) {
    // Each case needs a fresh mode, since totals and the ENDED state would carry over to the next
    // one.
    auto* m = server->add_child(std::make_unique<PlainMode>());
    m->score_limit = c.limit;
    std::vector<int> ended;
    std::vector<std::pair<int, int>> updates;
    m->game_ended.connect([&](int w) { ended.push_back(w); });
    m->score_updated.connect([&](int t, int s) { updates.emplace_back(t, s); });
    for (auto [team, points] : c.adds) m->add_score(team, points);
    EXPECT_EQ(!ended.empty(), c.ended) << "limit " << c.limit;
    if (c.ended) {
      // Comparing with a one-element list also proves that game_ended fired exactly once.
      EXPECT_EQ(ended, std::vector<int>{c.winner});
      EXPECT_EQ(m->current_state, GameState::ENDED);
    }
    // Each update carries the team's new total.
    std::map<int, int> last;
    // Later updates overwrite earlier ones, so the map ends with the last value sent per team.
    // Adding 4 and then 3 to team 2 must leave 7 here; a signal carrying only the points added
    // would leave 3.
    for (auto [team, score] : updates) last[team] = score;
    for (auto [team, score] : last) EXPECT_EQ(m->get_score(team), score);
    // Points for teams 0 and 3 must not create entries of their own.
    EXPECT_EQ(m->team_scores.size(), 2u);
    EXPECT_EQ(m->get_score(3), 0);
    m->queue_free();
  }
}

TEST_F(BaseModeTest, ClockRunsOnlyWhilePlayingAndEndsInADraw) {
  EXPECT_DOUBLE_EQ(mode->time_remaining, 600.0);  // taken on entering the tree
  // Changing the duration now does not touch the running value; start_game copies it into
  // time_remaining.
  mode->match_duration = 2.0;
  testing_support::step_for(tree, 1.0);
  EXPECT_DOUBLE_EQ(mode->time_remaining, 600.0);  // WAITING: no clock

  std::vector<int> ended;
  mode->game_ended.connect([&](int w) { ended.push_back(w); });
  // Gives start_game a total to clear; without it the zero checked below would prove nothing.
  mode->add_score(1, 3);
  mode->start_game();
  EXPECT_EQ(mode->get_score(1), 0);  // start_game resets both teams
  EXPECT_DOUBLE_EQ(mode->time_remaining, 2.0);
  EXPECT_GT(mode->match_start_time, 1.0e9);  // Unix seconds
  // One point each makes the timeout a draw, which is reported as winner 0.
  mode->add_score(1, 1);
  mode->add_score(2, 1);
  tree.step(1.5);
  EXPECT_EQ(mode->get_formatted_time(), "00:00");  // 0.5 s left
  EXPECT_TRUE(ended.empty());
  // 0.5 s minus 0.75 s would be -0.25, so the clock is held at zero and the recorded duration
  // stays 2.0 and not 2.25.
  tree.step(0.75);  // overshoots the end
  EXPECT_EQ(ended, std::vector<int>{0});
  EXPECT_EQ(mode->current_state, GameState::ENDED);
  EXPECT_DOUBLE_EQ(mode->time_remaining, 0.0);  // never below zero
  EXPECT_DOUBLE_EQ(mode->get_match_stats()["duration"].get<double>(), 2.0);
  // A frame after the end must not run the timeout again.
  tree.step(1.0);
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_EQ(mode->hooks, (std::vector<std::string>{"start", "end 0"}));
}

// Pausing switches off the mode's frame processing, so the 5 s step passes unseen: 10 - 1 = 9
// while paused, then 8 after one more second. Before the start, pausing must leave processing on.
TEST_F(BaseModeTest, PauseStopsTheClockOnlyWhilePlaying) {
  mode->pause_game();  // WAITING: no effect
  EXPECT_TRUE(mode->is_processing());
  mode->match_duration = 10.0;
  mode->start_game();
  tree.step(1.0);
  mode->pause_game();
  tree.step(5.0);
  EXPECT_DOUBLE_EQ(mode->time_remaining, 9.0);
  mode->resume_game();
  tree.step(1.0);
  EXPECT_DOUBLE_EQ(mode->time_remaining, 8.0);
}

TEST_F(BaseModeTest, MatchStatsRecord) {
  mode->match_duration = 100.0;
  mode->add_player(7, 1);
  mode->add_player(8, 2);
  mode->start_game();
  mode->add_score(2, 3);
  tree.step(30.0);

  vz::Variant playing = mode->get_match_stats();
  // Player ids become text keys. The whole object is compared, so a field added to the record has
  // to be added here too.
  const vz::Variant expected_players = vz::Variant::parse(R"({
    "7": {"team": 1, "kills": 0, "deaths": 0, "score": 0, "spawn_time": 0.0},
    "8": {"team": 2, "kills": 0, "deaths": 0, "score": 0, "spawn_time": 0.0}})");
  EXPECT_EQ(playing["players"], expected_players);
  EXPECT_EQ(playing["team_scores"], vz::Variant::parse(R"({"1": 0, "2": 3})"));
  EXPECT_DOUBLE_EQ(playing["duration"].get<double>(), 30.0);
  EXPECT_EQ(playing["winner"], 0);  // not decided while PLAYING
  // The expected order is not alphabetical, so the record must keep its keys in the order they
  // were inserted.
  std::vector<std::string> keys;
  for (const auto& [k, v] : playing.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"duration", "team_scores", "players", "winner"}));

  // A deep copy: later changes do not reach a taken record.
  mode->get_player_record(7)->score = 50;
  EXPECT_EQ(playing["players"]["7"]["score"], 0);

  vz::Variant during_end;
  GameState state_during_end{};
  // Samples the mode from inside the signal: the winner is already fixed while the state is still
  // ENDING, and ENDED follows only after the listeners have run.
  mode->game_ended.connect([&](int) {
    during_end = mode->get_match_stats();
    state_during_end = mode->current_state;
  });
  mode->end_game();
  EXPECT_EQ(state_during_end, GameState::ENDING);
  EXPECT_EQ(during_end["winner"], 2);
  EXPECT_EQ(mode->get_match_stats()["winner"], 2);
}

// Follows the base scoring: 100 points a kill, plus 50 if the victim's score is higher. Player 1
// goes from 100 to 250, 350 and 450, and the self-kill is worth a plain 100 because nobody is
// ahead of himself.
TEST_F(BaseModeTest, KillBookkeeping) {
  mode->add_player(1, 1);
  mode->add_player(2, 2);
  mode->get_player_record(1)->score = 100;
  mode->get_player_record(2)->score = 200;
  mode->on_player_kill(1, 2);  // victim ahead: 100 + 50
  EXPECT_EQ(mode->get_player_record(1)->score, 250);
  EXPECT_EQ(mode->get_player_record(1)->kills, 1);
  EXPECT_EQ(mode->get_player_record(2)->deaths, 1);

  mode->on_player_kill(1, 2);  // victim behind now: 100
  mode->on_player_kill(1, 1);  // self-kill counts as a kill, its points and a death
  mode->on_player_kill(0, 2);  // environment: only the death
  mode->on_player_kill(5, 6);  // nobody recorded: only the hook
  const auto* p1 = mode->get_player_record(1);
  const auto* p2 = mode->get_player_record(2);
  EXPECT_EQ(p1->kills, 3);
  EXPECT_EQ(p1->deaths, 1);
  EXPECT_EQ(p1->score, 450);
  EXPECT_EQ(p2->deaths, 3);
  EXPECT_EQ(p2->kills, 0);
  EXPECT_EQ(scores, (std::vector<mode_test::ScoreEvent>{{1, 150, "kill"}, {1, 100, "kill"}, {1, 100, "kill"}}));
  // All five kills reach the hook, including the self-kill, the environment death and the one
  // between unknown ids.
  EXPECT_EQ(mode->hooks, (std::vector<std::string>{"added 1 1", "added 2 2", "kill 1 2", "kill 1 2", "kill 1 1",
                                                   "kill 0 2", "kill 5 6"}));
  EXPECT_EQ(mode->get_score(1), 0);  // the base scores no team points
}

// Seconds are cut, not rounded, so 59.99 gives 59. Minutes run past the hour: 3725 = 62 x 60 + 5.
// Negative and NaN values read as zero; NaN has to be caught before a conversion to int, which C++
// leaves undefined.
TEST_F(BaseModeTest, FormattedTime) {
  const std::vector<std::pair<double, std::string>> cases = {
      {125.5, "02:05"}, {0.0, "00:00"}, {59.99, "00:59"}, {600.0, "10:00"},
      {3725.0, "62:05"}, {-3.0, "00:00"}, {std::nan(""), "00:00"},
  };
  for (const auto& [t, text] : cases) {
    mode->time_remaining = t;
    EXPECT_EQ(mode->get_formatted_time(), text) << t;
  }
}

TEST_F(BaseModeTest, EndGameOnceFromAnyStateAndReentrantSafe) {
  mode->add_score(1, 2);
  std::vector<int> ended;
  mode->game_ended.connect([&](int w) {
    ended.push_back(w);
    mode->end_game();      // re-entrant: ignored
    mode->add_score(2, 9);  // a score after the decision does not re-end it
  });
  // With the limit at 5, the listener's 9 points for team 2 would be enough to end the match again
  // with another winner.
  mode->score_limit = 5;
  mode->end_game();  // WAITING: ends with the current scores
  EXPECT_EQ(ended, std::vector<int>{1});
  EXPECT_EQ(mode->current_state, GameState::ENDED);
  mode->end_game();
  EXPECT_EQ(ended.size(), 1u);
  // The winner must come from the stored decision and not from the totals, which the listener
  // tried to turn toward team 2.
  EXPECT_EQ(mode->get_match_stats()["winner"], 1);  // the decided winner stands
}

TEST_F(BaseModeTest, ListenerMayFreeTheModeDuringGameEnded) {
  // Deferred, as the server does it.
  mode->game_ended.connect([this](int) { mode->queue_free(); });
  mode->end_game();
  EXPECT_EQ(mode->current_state, GameState::ENDED);
  // A zero-length step carries out the queued deletion without moving the clock.
  tree.step(0.0);
  EXPECT_EQ(server->get_child_count(), 0);

  // Even a listener that destroys it on the spot leaves end_game safe.
  auto* m = server->add_child(std::make_unique<PlainMode>());
  // Dropping the returned owner destroys the mode while end_game is still on the stack. After
  // emitting, end_game may touch members only if it knows the mode still lives, and m is dangling
  // once the call returns.
  m->game_ended.connect([this, m](int) { server->remove_child(m).reset(); });
  m->end_game();
  EXPECT_EQ(server->get_child_count(), 0);
}

TEST_F(BaseModeTest, WarmupThenStart) {
  mode->warmup_time = 10.0;
  mode->match_duration = 300.0;
  int started = 0;
  mode->game_started.connect([&] { ++started; });
  mode->start_warmup();
  EXPECT_EQ(mode->current_state, GameState::STARTING);
  testing_support::step_for(tree, 9.9);
  EXPECT_EQ(mode->current_state, GameState::STARTING);
  EXPECT_EQ(started, 0);
  // 9.9 + 0.2 passes the 10 s warm-up. The part beyond it is not taken off the match, so the full
  // 300 s remain.
  tree.step(0.2);  // the wait ends after this frame's clock update
  EXPECT_EQ(mode->current_state, GameState::PLAYING);
  EXPECT_EQ(started, 1);
  EXPECT_DOUBLE_EQ(mode->time_remaining, 300.0);

  // A warm-up whose state changed meanwhile does not start the match.
  auto* m = server->add_child(std::make_unique<PlainMode>());
  m->warmup_time = 1.0;
  m->start_warmup();
  m->end_game();
  testing_support::step_for(tree, 2.0);
  EXPECT_EQ(m->current_state, GameState::ENDED);
  // No "start" in the log shows that the pending warm-up noticed the changed state when its wait
  // ran out.
  EXPECT_EQ(m->hooks, (std::vector<std::string>{"end 0"}));

  // Freed during the warm-up: nothing resumes.
  auto* gone = server->add_child(std::make_unique<PlainMode>());
  gone->warmup_time = 1.0;
  gone->start_warmup();
  gone->queue_free();
  // Has no expectation: it passes if the abandoned wait does not touch the destroyed mode.
  testing_support::step_for(tree, 2.0);
}

// The base knows no spawn places and answers with the origin.
TEST_F(BaseModeTest, BaseTextsAndSpawnPoints) {
  EXPECT_EQ(mode->get_mode_name(), "Base Mode");
  EXPECT_EQ(mode->get_mode_description(), "Base game mode");
  EXPECT_EQ(mode->get_objective_text(), "");
  EXPECT_EQ(mode->get_spawn_point(1), glm::vec3(0.0f));
  EXPECT_EQ(mode->get_random_spawn_point(2), glm::vec3(0.0f));
  EXPECT_EQ(mode->team_names.at(1), "Blue Team");
  EXPECT_EQ(mode->team_names.at(2), "Red Team");
  EXPECT_EQ(mode->team_colors.at(1), glm::vec4(0.2f, 0.4f, 1.0f, 1.0f));
  EXPECT_EQ(mode->team_colors.at(2), glm::vec4(1.0f, 0.3f, 0.2f, 1.0f));
}

}  // namespace
