/*
 * Checks deathmatch scoring on top of the shared mode rules: kill points, streaks, multi-kills,
 * team kills and the kill limit, for both the team and the free-for-all type. The tests report
 * kills through on_player_kill and step the tree between them, because the time between kills
 * decides what counts as a multi-kill. Results are read from the score events, the signals, the
 * server's announcement lines and the player records. The later tests cover the choice of spawn
 * points, the sync record and a mode that runs with no server or game manager.
 */
#include "scripts/game_modes/deathmatch_mode.h"

#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "mode_fixture.h"
#include "tests/support/temp_dir.h"

using game::DeathmatchMode;
using mode_test::ScoreEvent;
using GameState = DeathmatchMode::GameState;

namespace {

class DeathmatchTest : public mode_test::ModeTest<DeathmatchMode> {
 protected:
  // Two pilots per team: 1 and 3 blue, 2 and 4 red.
  void add_four() {
    mode->add_player(1, 1);
    mode->add_player(2, 2);
    mode->add_player(3, 1);
    mode->add_player(4, 2);
  }
  // Kills far enough apart that no multi-kill forms.
  void spaced_kills(int killer, int victim, int count) {
    // The 5 s step is longer than the multi-kill window, which lies between 3.9 and 4.1 s in the
    // cases further down. Streaks do not expire with time, so they still grow.
    for (int i = 0; i < count; ++i) {
      mode->on_player_kill(killer, victim);
      tree.step(5.0);
    }
  }
  // Works only for a recorded player, as the pointer is not checked.
  int score(int id) const { return mode->get_player_record(id)->score; }
  // Leaves out just the plain kill events, so streak, multi-kill, "streak_ended" and "team_kill"
  // entries all remain, in the order they were paid.
  std::vector<ScoreEvent> bonuses() const {
    std::vector<ScoreEvent> out;
    for (const auto& e : scores)
      if (e.reason != "kill") out.push_back(e);
    return out;
  }
};

TEST_F(DeathmatchTest, StartUpTakesTheModesOwnLimitAndLength) {
  EXPECT_EQ(mode->score_limit, 50);
  EXPECT_DOUBLE_EQ(mode->match_duration, 600.0);
  EXPECT_EQ(mode->deathmatch_type, DeathmatchMode::DeathmatchType::TEAM);

  auto dm = std::make_unique<DeathmatchMode>();
  // The limit is set before add_child because the mode copies it into score_limit when it enters
  // the tree.
  dm->kill_limit = 3;
  dm->match_duration = 42.0;  // the scene's value is overwritten at start-up
  auto* m = server->add_child(std::move(dm));
  EXPECT_EQ(m->score_limit, 3);
  EXPECT_DOUBLE_EQ(m->match_duration, 600.0);
  EXPECT_DOUBLE_EQ(m->time_remaining, 42.0);  // the clock took the scene's value first
}

TEST_F(DeathmatchTest, FifthKillIsAKillingSpreeAnnouncedWithThePlayersNumber) {
  add_four();
  std::vector<std::pair<int, int>> streaks;
  mode->kill_streak.connect([&](int p, int s) { streaks.emplace_back(p, s); });
  spaced_kills(1, 2, 4);
  EXPECT_TRUE(bonuses().empty());
  // The first four kills paid 100, 102, 104 and 106. Clearing them leaves only the fifth to
  // compare.
  scores.clear();
  const int before = score(1);
  mode->on_player_kill(1, 2);
  // 100 base + 2 x the killer's streak of 4 (the victim's is 0), then the bonus.
  EXPECT_EQ(scores, (std::vector<ScoreEvent>{{1, 108, "kill"}, {1, 100, "Killing Spree"}}));
  EXPECT_EQ(score(1), before + 208);
  // The signal came once, at 5. The streaks from 1 to 4 raised none.
  EXPECT_EQ(streaks, (std::vector<std::pair<int, int>>{{1, 5}}));
  EXPECT_EQ(announcements(), std::vector<std::string>{"Player 1 is on a Killing Spree!"});
  EXPECT_EQ(mode->get_player_streak(1), 5);
  // In team mode each enemy kill also gives the killer's team one point.
  EXPECT_EQ(mode->get_score(1), 5);
}

TEST_F(DeathmatchTest, EveryStreakLevelPaysItsBonus) {
  add_four();
  // The whole run brings 30 team points, below the limit of 50, so the match does not end in the
  // middle of it.
  spaced_kills(1, 2, 25);
  EXPECT_EQ(bonuses(), (std::vector<ScoreEvent>{{1, 100, "Killing Spree"},
                                                {1, 200, "Rampage"},
                                                {1, 300, "Dominating"},
                                                {1, 500, "Unstoppable"},
                                                {1, 1000, "Godlike"}}));
  EXPECT_EQ(announcements().back(), "Player 1 is on a Godlike!");
  spaced_kills(1, 2, 5);  // 30: no level of its own
  EXPECT_EQ(bonuses().size(), 5u);
}

TEST_F(DeathmatchTest, LocalPilotIsNamedByProfileName) {
  // Only the pilot whose id matches local_player_id gets the profile name. Player 1 gets the
  // numbered form although both are on the same team.
  gm->local_player_id = 3;
  gm->username = "Nova";
  add_four();
  spaced_kills(3, 2, 5);
  spaced_kills(1, 4, 5);
  EXPECT_EQ(announcements(),
            (std::vector<std::string>{"Nova is on a Killing Spree!", "Player 1 is on a Killing Spree!"}));
}

TEST_F(DeathmatchTest, MultiKillsFollowTheWindow) {
  struct Case {
    std::vector<double> gaps;  // seconds before each kill after the first
    std::vector<ScoreEvent> bonuses;
    std::vector<int> signals;
  };
  // In the last case the kills fall at 0, 3 and 6 s. At 6 s the first is too old, so two remain
  // and the kill counts as a second double. With gaps of 1 s all three remain and make a triple.
  const std::vector<Case> cases = {
      {{3.9}, {{1, 100, "Double Kill"}}, {2}},
      {{4.1}, {}, {}},
      {{1.0, 1.0}, {{1, 100, "Double Kill"}, {1, 150, "Triple Kill"}}, {2, 3}},
      {{3.0, 3.0}, {{1, 100, "Double Kill"}, {1, 100, "Double Kill"}}, {2, 2}},  // the first kill dropped out
  };
  for (const Case& c : cases) {
    // A new mode per case keeps old kills and streaks out. With at most three kills, no streak
    // bonus can mix with the multi-kill ones.
    auto* m = server->add_child(std::make_unique<DeathmatchMode>());
    m->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
    m->add_player(1);
    m->add_player(2);
    std::vector<ScoreEvent> got;
    std::vector<int> signals;
    m->player_scored.connect([&](int p, int pts, const std::string& r) {
      if (r != "kill") got.push_back({p, pts, r});
    });
    m->multi_kill.connect([&](int, int n) { signals.push_back(n); });
    m->on_player_kill(1, 2);
    for (double gap : c.gaps) {
      // The gap is split into ten frames, so pruning during frame updates gets its chance to run
      // between the kills.
      testing_support::step_for(tree, gap, gap / 10.0);
      m->on_player_kill(1, 2);
    }
    EXPECT_EQ(got, c.bonuses) << "first gap " << c.gaps.front();
    EXPECT_EQ(signals, c.signals) << "first gap " << c.gaps.front();
    m->queue_free();
    // Carries out the queued deletion now, so the old mode is gone before the next case steps the
    // tree.
    tree.step(0.0);
  }
}

TEST_F(DeathmatchTest, MultiKillNamesUpToEightThenOnlyTheSignal) {
  mode->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
  mode->add_player(1);
  mode->add_player(2);
  std::vector<int> signals;
  mode->multi_kill.connect([&](int, int n) { signals.push_back(n); });
  // Nine kills in under a second all fit into one window, so the count climbs with each of them.
  for (int i = 0; i < 9; ++i) {
    mode->on_player_kill(1, 2);
    tree.step(0.1);
  }
  EXPECT_EQ(signals, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  const auto b = bonuses();
  ASSERT_FALSE(b.empty());
  // The ninth kill still sends its signal but pays nothing, so the last bonus is the one for
  // eight.
  EXPECT_EQ(b.back(), (ScoreEvent{1, 400, "Monster Kill"}));
  EXPECT_EQ(announcements().back(), "Player 1: Monster Kill!");
  // After the window every recent-kill list is pruned by the frame update.
  testing_support::step_for(tree, 4.0);
  // The list is emptied without another kill. The entry itself stays, which is why at() does not
  // throw.
  EXPECT_TRUE(mode->player_recent_kills.at(1).empty());
}

TEST_F(DeathmatchTest, EndingAStreak) {
  struct Case {
    int victim_streak;
    int bonus;
  };
  // Ending a streak pays 10 points per kill in it, starting at a streak of 5: 7 gives 70, 5 gives
  // 50 and 4 gives nothing.
  for (const Case& c : {Case{7, 70}, Case{5, 50}, Case{4, 0}}) {
    auto* m = server->add_child(std::make_unique<DeathmatchMode>());
    m->add_player(1, 1);
    m->add_player(2, 2);
    m->player_kill_streaks[2] = c.victim_streak;
    std::vector<ScoreEvent> got;
    m->player_scored.connect([&](int p, int pts, const std::string& r) { got.push_back({p, pts, r}); });
    // The server is shared by the cases, so lines from the one before must go first.
    server->lines.clear();
    m->on_player_kill(1, 2);
    // Kill points see the victim's streak before it ends: 100 + 5 x streak.
    std::vector<ScoreEvent> expected = {{1, 100 + 5 * c.victim_streak, "kill"}};
    if (c.bonus) expected.push_back({1, c.bonus, "streak_ended"});
    EXPECT_EQ(got, expected) << c.victim_streak;
    // The reset comes after the kill points are worked out. Done earlier, a streak of 7 would pay
    // 100 instead of 135.
    EXPECT_EQ(m->get_player_streak(2), 0);
    EXPECT_EQ(server->lines.size(), c.bonus ? 1u : 0u);
    if (c.bonus) {
      EXPECT_EQ(server->lines[0].second, "Player 1 ended Player 2's killing spree!");
    }
    m->queue_free();
    tree.step(0.0);
  }
}

TEST_F(DeathmatchTest, KillPointsAddBothStreaks) {
  add_four();
  struct Case {
    int killer_streak, victim_streak, killer_score, victim_score, expected;
  };
  // The sum is 100 + 2 x killer streak + 5 x victim streak, plus 50 if the victim's score is
  // higher. The last case gives 100 + 2 + 5 + 50 = 157; equal scores add nothing.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 100}, {3, 0, 0, 0, 106}, {0, 3, 0, 0, 115}, {2, 4, 0, 0, 124}, {1, 1, 100, 200, 157},
  };
  for (const Case& c : cases) {
    mode->player_kill_streaks[1] = c.killer_streak;
    mode->player_kill_streaks[2] = c.victim_streak;
    mode->get_player_record(1)->score = c.killer_score;
    mode->get_player_record(2)->score = c.victim_score;
    EXPECT_EQ(mode->calculate_kill_points(1, 2), c.expected);
  }
  EXPECT_EQ(mode->calculate_kill_points(1, 3), 0);  // teammate
}

TEST_F(DeathmatchTest, SelfKillCountsButResetsTheStreak) {
  add_four();
  spaced_kills(1, 2, 3);
  const int team_before = mode->get_score(1);
  scores.clear();
  // A self-kill is no team kill although both ids share a team: it pays points and costs no
  // penalty, but earns no team point.
  mode->on_player_kill(1, 1);
  // 100 base + 5 x 3 (as victim) + 2 x 3 (as killer).
  EXPECT_EQ(scores, (std::vector<ScoreEvent>{{1, 121, "kill"}}));
  const auto* r = mode->get_player_record(1);
  EXPECT_EQ(r->kills, 4);
  EXPECT_EQ(r->deaths, 1);
  EXPECT_EQ(mode->get_player_streak(1), 0);
  EXPECT_EQ(mode->get_score(1), team_before);
}

TEST_F(DeathmatchTest, TeamKillCostsFiftyAndMakesNoProgress) {
  add_four();
  spaced_kills(1, 2, 4);             // the killer's streak: 4
  // A streak of 6 would normally pay an ending bonus and announce it; a team kill must do neither.
  mode->player_kill_streaks[3] = 6;  // a teammate on a spree
  scores.clear();
  server->lines.clear();
  // A copy, so the comparison after the kills is with the old totals.
  const auto team = mode->team_scores;
  const int kills_before = mode->get_player_record(1)->kills;
  const int score_before = score(1);
  int multis = 0;
  mode->multi_kill.connect([&](int, int) { ++multis; });

  mode->on_player_kill(1, 3);
  // The kill event is still sent with 0 points, and the penalty follows as an event of its own.
  EXPECT_EQ(scores, (std::vector<ScoreEvent>{{1, 0, "kill"}, {1, -50, "team_kill"}}));
  EXPECT_EQ(score(1), score_before - 50);
  // The killer's streak neither grows nor resets; staying at 4 also keeps the next kill from
  // reaching a spree.
  EXPECT_EQ(mode->get_player_streak(1), 4);  // no streak progress, no spree bonus
  EXPECT_EQ(mode->get_player_streak(3), 0);  // the victim still died
  EXPECT_EQ(mode->get_player_record(3)->deaths, 1);
  EXPECT_EQ(mode->get_player_record(1)->kills, kills_before + 1);
  EXPECT_EQ(mode->team_scores, team);
  EXPECT_TRUE(server->lines.empty());

  // Quick team kills form no multi-kill either.
  mode->on_player_kill(1, 3);
  EXPECT_EQ(multis, 0);
  EXPECT_TRUE(mode->player_recent_kills.at(1).empty());
}

TEST_F(DeathmatchTest, KillLimitEndsTheTeamMatch) {
  auto dm = std::make_unique<DeathmatchMode>();
  dm->kill_limit = 3;
  auto* m = server->add_child(std::move(dm));
  m->add_player(1, 1);
  m->add_player(2, 2);
  std::vector<int> ended;
  m->game_ended.connect([&](int w) { ended.push_back(w); });
  m->start_game();
  m->on_player_kill(2, 1);
  m->on_player_kill(0, 1);   // environment: no team point
  m->on_player_kill(2, 2);   // self-kill: no team point
  // The count for team 2 is 1 after the first kill, stays at 1 through the environment death and
  // the self-kill, and becomes 2 here. The next kill makes 3 and ends the match.
  m->on_player_kill(2, 1);
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(m->get_score(2), 2);
  m->on_player_kill(2, 1);
  EXPECT_EQ(ended, std::vector<int>{2});
  EXPECT_EQ(m->current_state, GameState::ENDED);
}

TEST_F(DeathmatchTest, FreeForAllKillsNeverTouchTheTeamScores) {
  mode->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
  // Both are set because the copy into score_limit was already made on entering the tree; changing
  // kill_limit alone would leave the old 50 in force.
  mode->kill_limit = mode->score_limit = 1;
  mode->add_player(1);
  mode->add_player(2);
  mode->add_player(3);
  spaced_kills(1, 2, 2);
  spaced_kills(2, 1, 2);
  EXPECT_EQ(mode->get_score(1), 0);
  EXPECT_EQ(mode->get_score(2), 0);
  EXPECT_EQ(mode->current_state, GameState::WAITING);
  // Same team in free-for-all is no team kill.
  EXPECT_EQ(mode->get_player_team(1), mode->get_player_team(3));
  scores.clear();
  // Player 1 lost the streak to player 2's kills and player 3 has neither streak nor score, so the
  // sum is the bare 100.
  mode->on_player_kill(1, 3);
  EXPECT_EQ(scores.front(), (ScoreEvent{1, 100, "kill"}));  // a team kill would be worth 0
}

TEST_F(DeathmatchTest, KillersWithoutRecordsGetSignalsButNoPoints) {
  mode->add_player(2, 2);
  mode->player_kill_streaks[7] = 4;  // left the match, streak entry kept
  int streak_signals = 0;
  mode->kill_streak.connect([&](int, int) { ++streak_signals; });
  // Ending a streak of 8 would pay a recorded killer. Here the streak is cleared and the death
  // counted, yet no points and no line come out.
  mode->player_kill_streaks[2] = 8;
  mode->on_player_kill(7, 2);
  EXPECT_EQ(streak_signals, 1);
  EXPECT_TRUE(scores.empty());
  EXPECT_TRUE(server->lines.empty());
  EXPECT_EQ(mode->get_player_streak(2), 0);
  EXPECT_EQ(mode->get_player_record(2)->deaths, 1);
}

TEST_F(DeathmatchTest, GameStartResetsStreaksForRecordedPlayers) {
  add_four();
  mode->player_kill_streaks[1] = 9;
  mode->player_kill_streaks[50] = 3;  // no record
  mode->player_recent_kills[1] = {1.0, 2.0};
  mode->start_game();
  // The entry for 50 is gone, so the map is rebuilt from the player records and not just set to
  // zero.
  EXPECT_EQ(mode->player_kill_streaks, (std::map<int, int>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(mode->player_recent_kills.size(), 4u);
  EXPECT_TRUE(mode->player_recent_kills.at(1).empty());
}

TEST_F(DeathmatchTest, LeadingPlayer) {
  EXPECT_EQ(mode->get_leading_player(), -1);
  add_four();
  EXPECT_EQ(mode->get_leading_player(), 1);  // all 0: first in record order
  mode->get_player_record(3)->score = 40;
  mode->get_player_record(4)->score = 40;
  // Players 3 and 4 tie at 40, and the earlier record wins.
  EXPECT_EQ(mode->get_leading_player(), 3);
  for (auto& [id, r] : mode->players) r.score = -50;
  // Team kills can push scores below zero. With everyone at -50 nobody leads, and the answer is
  // the same as for an empty match.
  EXPECT_EQ(mode->get_leading_player(), -1);
}

TEST_F(DeathmatchTest, FarthestSpawnPointFromEveryRecordedShip) {
  // A fixed seed makes the random offsets repeat from run to run.
  tree.random().seed(7);
  mode->setup(nullptr, {{0, 0, 0}, {100, 0, 0}, {-300, 0, 0}, {0, 0, 200}});
  auto near = [](glm::vec3 a, glm::vec3 b) {
    return std::abs(a.x - b.x) <= 5.0f && a.y == b.y && std::abs(a.z - b.z) <= 5.0f;
  };
  // No ships: the first point, moved by at most 5 on x and z.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(near(mode->get_random_spawn_point(1), {0, 0, 0}));

  add_four();
  gm->ships[1] = {-250, 0, 0};
  gm->ships[2] = {0, 0, 150};
  // If this ship counted, the point at x = 100 would have a nearest distance of 0, and the origin
  // would win with 100.
  gm->ships[99] = {100, 0, 0};  // not in the match: ignored
  // Nearest ship per point: 0 -> 150, 100 -> ~180.3, -300 -> 50, (0,0,200) -> 50.
  glm::vec3 p = mode->get_random_spawn_point(2);
  EXPECT_TRUE(near(p, {100, 0, 0})) << p.x << " " << p.z;

  // A tie keeps the earlier point.
  gm->ships.clear();
  // Both points are 50 away from the ship, so only the order of the list can decide.
  gm->ships[3] = {50, 0, 0};
  mode->spawn_points = {{0, 0, 0}, {100, 0, 0}};
  EXPECT_TRUE(near(mode->get_random_spawn_point(1), {0, 0, 0}));

  mode->spawn_points.clear();
  // With no points the origin comes back exact, without the random offset.
  EXPECT_EQ(mode->get_random_spawn_point(1), glm::vec3(0.0f));
}

TEST_F(DeathmatchTest, TeamSpawnsSetupAndFallbacks) {
  tree.random().seed(3);
  const std::vector<glm::vec3> all = {{1, 0, 0}, {2, 0, 0}};
  const std::vector<glm::vec3> blue = {{-10, 0, 0}, {-20, 0, 0}};
  mode->setup(nullptr, all, blue);
  EXPECT_EQ(mode->team1_spawns, blue);
  EXPECT_EQ(mode->team2_spawns, all);  // empty list: all spawns
  std::set<float> seen;
  // Forty draws from two points show that the choice is random and stays within the team's own
  // list.
  for (int i = 0; i < 40; ++i) seen.insert(mode->get_spawn_point(1).x);
  EXPECT_EQ(seen, (std::set<float>{-10.0f, -20.0f}));
  // Team 2 got a copy of the full list, and teams 0 and 3, which have no list, draw from the full
  // list too.
  for (int team : {0, 2, 3}) {
    const float x = mode->get_spawn_point(team).x;
    EXPECT_TRUE(x == 1.0f || x == 2.0f) << team;
  }
  mode->setup(nullptr, {});
  EXPECT_EQ(mode->get_spawn_point(1), glm::vec3(0.0f));

  // Free-for-all takes the farthest point whatever the team.
  mode->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
  mode->setup(nullptr, {{500, 0, 0}}, blue, blue);
  // The blue lists lie at negative x, so a result near 500 can only come from the general list.
  EXPECT_NEAR(mode->get_spawn_point(1).x, 500.0f, 5.0f);
}

TEST_F(DeathmatchTest, SetupFromArenaReadsTheTeamMarkers) {
  auto arena = std::make_unique<vz::Node3D>("Arena");
  // The shift on z tells global positions from local ones: markers at 0 and 10 must be read as
  // 1000 and 1010, even though plain nodes stand between them and the arena.
  arena->position = {0, 0, 1000};
  auto* points = arena->add_child(std::make_unique<vz::Node>("GameElements"))
                     ->add_child(std::make_unique<vz::Node>("SpawnPoints"));
  auto* t1 = points->add_child(std::make_unique<vz::Node>("Team1Spawns"));
  auto* t2 = points->add_child(std::make_unique<vz::Node>("Team2Spawns"));
  for (int i = 0; i < 2; ++i) {
    auto m1 = std::make_unique<vz::Node3D>("Spawn" + std::to_string(i));
    m1->position = {-100.0f, 0.0f, 10.0f * i};
    t1->add_child(std::move(m1));
    auto m2 = std::make_unique<vz::Node3D>("Spawn" + std::to_string(i));
    m2->position = {100.0f, 0.0f, 10.0f * i};
    t2->add_child(std::move(m2));
  }
  // The arena enters the tree before the mode reads its markers.
  vz::Node* a = tree.get_root()->add_child(std::move(arena));
  mode->setup_from_arena(a);
  EXPECT_EQ(mode->team1_spawns, (std::vector<glm::vec3>{{-100, 0, 1000}, {-100, 0, 1010}}));
  EXPECT_EQ(mode->team2_spawns, (std::vector<glm::vec3>{{100, 0, 1000}, {100, 0, 1010}}));
  EXPECT_EQ(mode->spawn_points.size(), 4u);

  // An arena without markers leaves the mode without spawn points (the
  // server then asks the arena).
  mode->setup_from_arena(tree.get_root()->add_child(std::make_unique<vz::Node>("Bare")));
  // The four points from the first arena must not survive a setup that finds none.
  EXPECT_TRUE(mode->spawn_points.empty());
  EXPECT_EQ(mode->get_random_spawn_point(1), glm::vec3(0.0f));
}

TEST_F(DeathmatchTest, SyncRecordRoundTripAndBadInput) {
  add_four();
  mode->start_game();
  mode->add_score(1, 4);
  mode->player_kill_streaks[2] = 3;
  const vz::Variant sync = mode->get_state_for_sync();
  EXPECT_EQ(sync["scores"], vz::Variant::parse(R"({"1": 4, "2": 0})"));
  // Enums travel as numbers: 2 for PLAYING here, and 1 for the TEAM type below.
  EXPECT_EQ(sync["state"], 2);
  EXPECT_EQ(sync["type"], 1);
  EXPECT_EQ(sync["streaks"]["2"], 3);

  auto* copy = server->add_child(std::make_unique<DeathmatchMode>());
  // Set to differ from the sender, so taking over the type would show.
  copy->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
  copy->apply_sync_state(vz::Variant::parse(sync.dump()));  // through text, as on the wire
  EXPECT_EQ(copy->team_scores, mode->team_scores);
  EXPECT_EQ(copy->current_state, GameState::PLAYING);
  EXPECT_EQ(copy->player_kill_streaks, mode->player_kill_streaks);
  EXPECT_DOUBLE_EQ(copy->time_remaining, mode->time_remaining);
  EXPECT_EQ(copy->deathmatch_type, DeathmatchMode::DeathmatchType::FREE_FOR_ALL);  // "type" is not taken

  copy->apply_sync_state(vz::Variant::parse(
      R"({"scores": {"1": "x", "3": 9, "2": 1.5}, "time_remaining": "soon", "state": 17,
          "streaks": {"abc": 1, "5": 2}})"));
  // None of the scores is usable: text for team 1, a fraction for team 2 and a team 3 that does
  // not exist. The old totals stand, and so does the state, because 17 is out of range.
  EXPECT_EQ(copy->team_scores, mode->team_scores);
  EXPECT_EQ(copy->current_state, GameState::PLAYING);
  // A readable streak table replaces the old one as a whole, minus the keys that are not numbers.
  // The two calls after this show that a record without the table leaves the streaks alone.
  EXPECT_EQ(copy->player_kill_streaks, (std::map<int, int>{{5, 2}}));
  copy->apply_sync_state(vz::Variant::parse("[1, 2]"));
  copy->apply_sync_state(vz::Variant::parse("{}"));
  EXPECT_EQ(copy->player_kill_streaks, (std::map<int, int>{{5, 2}}));
}

TEST_F(DeathmatchTest, Texts) {
  // The texts read kill_limit when asked, so a change after start-up shows at once.
  mode->kill_limit = 30;
  EXPECT_EQ(mode->get_mode_name(), "Team Deathmatch");
  EXPECT_EQ(mode->get_mode_description(), "Work with your team to reach 30 kills first!");
  EXPECT_EQ(mode->get_objective_text(), "Eliminate the enemy team!");
  mode->deathmatch_type = DeathmatchMode::DeathmatchType::FREE_FOR_ALL;
  EXPECT_EQ(mode->get_mode_name(), "Free For All");
  EXPECT_EQ(mode->get_mode_description(), "Every pilot for themselves! First to 30 kills wins.");
  EXPECT_EQ(mode->get_objective_text(), "Kill everyone! First to 30 wins.");
}

// Uses no fixture, so the lookups of server and game manager find nothing. The fifth kill reaches
// the spree, whose announcement has nowhere to go, and the spawn choice has to do without ship
// positions.
TEST(DeathmatchAlone, WorksWithoutServerOrGameManager) {
  vz::SceneTree tree;
  auto* m = tree.get_root()->add_child(std::make_unique<DeathmatchMode>());
  m->setup(nullptr, {{10, 0, 10}});
  m->add_player(1, 1);
  m->add_player(2, 2);
  for (int i = 0; i < 5; ++i) {
    m->on_player_kill(1, 2);
    tree.step(5.0);
  }
  EXPECT_EQ(m->get_player_streak(1), 5);
  EXPECT_NEAR(m->get_random_spawn_point(1).x, 10.0f, 5.0f);
}

}  // namespace
