/*
 * Plays through the flag rules of capture the flag: taking, dropping, returning and capturing, and
 * what each pays. Each flag is indexed by the team that owns it and moves between AT_BASE, CARRIED
 * and DROPPED. Most tests call on_flag_touched and on_player_kill by hand with ships parked far
 * away, while one flies a ship into the real area. Another passes the server's state as text to a
 * second mode that only follows it. The last builds a full arena scene and reads the bases from
 * its stations.
 */
#include "scripts/game_modes/ctf_mode.h"

#include <nlohmann/json.hpp>

#include "engine/physics/area.h"
#include "engine/os/platform.h"
#include "mode_fixture.h"
#include "scripts/world/docking_station.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"

using game::CTFMode;
using mode_test::ScoreEvent;
using FlagState = CTFMode::FlagState;
using GameState = CTFMode::GameState;

namespace {

// The bases lie 400 apart on x, and the ships are parked 900 from the origin, so stepping the tree
// causes no touch by accident.
constexpr glm::vec3 BASE1{-200.0f, 0.0f, 0.0f};
constexpr glm::vec3 BASE2{200.0f, 0.0f, 0.0f};

class CTFTest : public mode_test::ModeTest<CTFMode> {
 public:
  // The base SetUp must run first because it provides the tree and the mode. The match is started
  // last, so each test begins in PLAYING, which the drop timer needs in order to run.
  void SetUp() override {
    ModeTest::SetUp();
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
    mode->setup(arena, BASE1, BASE2);
    mode->add_player(1, 1);  // blue
    mode->add_player(2, 2);  // red
    mode->add_player(3, 1);  // blue
    // Far from every flag: the rules are driven by hand unless a test flies in.
    blue = fly(1, 1, {0.0f, 0.0f, 900.0f});
    red = fly(2, 2, {0.0f, 0.0f, -900.0f});
    blue2 = fly(3, 1, {900.0f, 0.0f, 0.0f});
    mode->start_game();
  }
  // The team is the flag's owner, not the side holding it.
  FlagState state(int team) { return mode->flags[team].state; }
  // Blue pilot 1 takes red's flag and carries it to (0, 0, 50).
  void blue_takes_red_flag() {
    mode->on_flag_touched(2, blue);
    // Moving after the pickup makes the later drop place differ from both BASE2 and the parking
    // spot.
    blue->set_global_position({0.0f, 0.0f, 50.0f});
  }
  // The carrier dies at (0, 0, 50); its wreck is taken away.
  void kill_blue() {
    // The kill has to come before the move, since the flag falls where the carrier is at that
    // moment; the other way round it would lie at z = 900.
    mode->on_player_kill(2, 1);
    blue->set_global_position({0.0f, 0.0f, 900.0f});
  }

  // Plain pointers to nodes that belong to the tree; they dangle once a queued deletion has been
  // carried out.
  vz::Node* arena = nullptr;
  game::BaseShip* blue = nullptr;
  game::BaseShip* red = nullptr;
  game::BaseShip* blue2 = nullptr;
};

TEST_F(CTFTest, StartUpAndBasesAndSpawns) {
  EXPECT_EQ(mode->score_limit, 5);
  EXPECT_DOUBLE_EQ(mode->match_duration, 900.0);
  EXPECT_EQ(mode->get_mode_name(), "Capture The Flag");
  // The two spawns are offset by 10 along z in opposite directions, while the random ones may lie
  // up to 20 from the base on x and z.
  EXPECT_EQ(mode->get_spawn_point(1), BASE1 + glm::vec3(0, 0, -10));
  EXPECT_EQ(mode->get_spawn_point(2), BASE2 + glm::vec3(0, 0, 10));
  const glm::vec3 r = mode->get_random_spawn_point(2);
  EXPECT_LE(std::abs(r.x - BASE2.x), 20.0f);
  EXPECT_LE(std::abs(r.z - BASE2.z), 20.0f);
  for (int team : {1, 2}) {
    // The flag nodes are looked up by these names in later tests too, so renaming them in the mode
    // breaks more than this check.
    auto* node = arena->find_child("Flag_Team" + std::to_string(team), true);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->find_child("FlagArea", false), nullptr);
  }
}

TEST_F(CTFTest, TouchingTheEnemyFlagTakesItAndSlowsTheCarrier) {
  std::vector<std::pair<int, int>> taken;
  mode->flag_taken.connect([&](int t, int p) { taken.emplace_back(t, p); });
  mode->on_flag_touched(2, blue);
  EXPECT_EQ(state(2), FlagState::CARRIED);
  EXPECT_TRUE(mode->is_player_carrying_flag(1));
  EXPECT_EQ(mode->get_carried_flag_team(1), 2);
  EXPECT_FLOAT_EQ(blue->get_speed_modifier(), 0.85f);
  // The signal gives the flag's team first and the pilot second: red's flag, taken by pilot 1.
  EXPECT_EQ(taken, (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(announcements(), std::vector<std::string>{"Red flag taken!"});
  // A carried flag's node stays in the tree and is only hidden, so a drop can show it again.
  EXPECT_FALSE(mode->arena->find_child("Flag_Team2", true)->get_parent() == nullptr);
  EXPECT_FALSE(dynamic_cast<vz::Node3D*>(arena->find_child("Flag_Team2", true))->visible);

  // Red may take blue's flag although its own is away at that moment.
  mode->on_flag_touched(1, red);
  EXPECT_EQ(announcements().back(), "Blue flag taken!");
}

TEST_F(CTFTest, ShipsOutOfPlayTakeNothing) {
  struct Case {
    const char* name;
    std::function<game::BaseShip*(CTFTest&)> make;
  };
  // "freed" has to stay last. The others change blue in ways the loop undoes, but a queued
  // deletion cannot be undone.
  const std::vector<Case> cases = {
      {"dead", [](CTFTest& t) { t.blue->is_alive = false; return t.blue; }},
      {"docked", [](CTFTest& t) { t.blue->is_docked = true; return t.blue; }},
      {"no record", [](CTFTest& t) { return t.fly(9, 1, BASE2); }},
      {"freed", [](CTFTest& t) { t.blue->queue_free(); return t.blue; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::BaseShip* ship = c.make(*this);
    mode->on_flag_touched(2, ship);
    EXPECT_EQ(state(2), FlagState::AT_BASE);
    // The touch handler accepts a general node, so it must check the type before treating it as a
    // ship.
    mode->on_flag_touched(2, arena);  // not a ship at all
    EXPECT_EQ(state(2), FlagState::AT_BASE);
    blue->is_alive = true;
    blue->is_docked = false;
  }
}

// A drop undoes everything the pickup did: the carrier is cleared, full speed returns and the node
// is visible at the new place. The killer's bonus is the last score event.
TEST_F(CTFTest, KillingTheCarrierDropsTheFlagWhereItDied) {
  blue_takes_red_flag();
  mode->on_player_kill(2, 1);
  EXPECT_EQ(state(2), FlagState::DROPPED);
  EXPECT_EQ(mode->flags[2].position, glm::vec3(0.0f, 0.0f, 50.0f));
  EXPECT_FALSE(mode->flags[2].has_carrier);
  EXPECT_FLOAT_EQ(blue->get_speed_modifier(), 1.0f);
  EXPECT_EQ(scores.back(), (ScoreEvent{2, 100, "flag_carrier_kill"}));
  auto* visual = dynamic_cast<vz::Node3D*>(arena->find_child("Flag_Team2", true));
  EXPECT_TRUE(visual->visible);
  EXPECT_EQ(visual->get_global_position(), glm::vec3(0.0f, 0.0f, 50.0f));
  EXPECT_EQ(announcements().back(), "Red flag dropped!");
}

// The same touch on a dropped flag has two meanings. The owner's pilot sends it home for 50
// points, an enemy pilot becomes its new carrier.
TEST_F(CTFTest, OwnTeamReturnsADroppedFlagAndTheEnemyRetakesIt) {
  blue_takes_red_flag();
  mode->on_player_kill(2, 1);
  mode->on_flag_touched(2, red);
  EXPECT_EQ(state(2), FlagState::AT_BASE);
  EXPECT_EQ(mode->flags[2].position, BASE2);
  EXPECT_EQ(scores.back(), (ScoreEvent{2, 50, "flag_return"}));
  EXPECT_EQ(announcements().back(), "Red flag returned!");

  blue_takes_red_flag();
  mode->on_player_kill(2, 1);
  mode->on_flag_touched(2, blue2);  // another blue pilot picks it up
  EXPECT_EQ(state(2), FlagState::CARRIED);
  EXPECT_EQ(mode->flags[2].carrier_id, 3);
}

TEST_F(CTFTest, ACarrierReturnsItsOwnDroppedFlagButCapturesOnlyAtAHomeFlag) {
  // Red takes blue's flag and is killed; blue takes red's flag.
  mode->on_flag_touched(1, red);
  mode->on_player_kill(3, 2);
  blue_takes_red_flag();
  // Blue holds red's flag and touches its own dropped one. One touch does one thing: it returns
  // the flag, and the capture needs a second touch with the own flag at home.
  mode->on_flag_touched(1, blue);
  EXPECT_EQ(state(1), FlagState::AT_BASE);  // returned, 50 points
  EXPECT_EQ(state(2), FlagState::CARRIED);  // not captured
  EXPECT_EQ(mode->get_score(1), 0);
  EXPECT_EQ(scores.back(), (ScoreEvent{1, 50, "flag_return"}));

  mode->on_flag_touched(1, blue);  // now the own flag is home
  EXPECT_EQ(state(2), FlagState::AT_BASE);
  // A capture is worth one team point, while the pilot gets 500 on a separate personal score.
  EXPECT_EQ(mode->get_score(1), 1);
  EXPECT_FLOAT_EQ(blue->get_speed_modifier(), 1.0f);
  EXPECT_EQ(scores.back(), (ScoreEvent{1, 500, "flag_capture"}));
  EXPECT_EQ(announcements().back(), "Blue team scores!");

  mode->on_flag_touched(1, blue2);  // at base, no enemy flag: nothing
  EXPECT_EQ(mode->get_score(1), 1);
}

TEST_F(CTFTest, TheFifthCaptureEndsTheMatchAfterPayingAndTelling) {
  std::vector<std::string> order;
  // Four signals write into one list, which makes their order relative to each other visible.
  mode->player_scored.connect([&](int, int pts, const std::string&) { order.push_back("points " + std::to_string(pts)); });
  mode->flag_captured.connect([&](int, int) { order.push_back("captured"); });
  mode->score_updated.connect([&](int, int s) { order.push_back("score " + std::to_string(s)); });
  mode->game_ended.connect([&](int w) { order.push_back("ended " + std::to_string(w)); });
  // Set directly, so no score_updated appears in the list. The capture then takes the total from 4
  // to the limit of 5.
  mode->team_scores[1] = 4;
  mode->on_flag_touched(2, blue);
  mode->on_flag_touched(1, blue);
  // The pilot must be paid before the team point is added, because that point ends the match and a
  // listener reading the final stats would otherwise miss the 500.
  EXPECT_EQ(order, (std::vector<std::string>{"points 500", "captured", "score 5", "ended 1"}));
  EXPECT_EQ(mode->current_state, GameState::ENDED);
  EXPECT_EQ(mode->get_player_record(1)->score, 500);
  EXPECT_EQ(announcements().back(), "Blue team scores!");
}

TEST_F(CTFTest, ADroppedFlagGoesHomeAfterThirtySecondsOfPlayOnly) {
  blue_takes_red_flag();
  kill_blue();
  const auto told = announcements().size();
  mode->pause_game();
  // Longer than the 30 s limit, so a timer that ran on during the pause would have sent the flag
  // home here.
  tree.step(40.0);
  EXPECT_EQ(state(2), FlagState::DROPPED);
  mode->resume_game();
  // 1740 frames make 29 s. The 61 frames after them bring the total just over 30 s, with one spare
  // frame to absorb rounding in the summed steps.
  for (int i = 0; i < 29 * 60; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(state(2), FlagState::DROPPED);
  for (int i = 0; i < 61; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(state(2), FlagState::AT_BASE);
  EXPECT_EQ(announcements().size(), told);  // home without a word

  // Outside PLAYING the timer stands still.
  blue_takes_red_flag();
  kill_blue();
  mode->current_state = GameState::WAITING;
  tree.step(60.0);
  EXPECT_EQ(state(2), FlagState::DROPPED);
  // drop_time counts elapsed play, so a new drop starts again from zero and gains nothing outside
  // PLAYING.
  EXPECT_DOUBLE_EQ(mode->flags[2].drop_time, 0.0);
}

// Leaving differs from dying: the flag goes straight to its base and is not dropped.
TEST_F(CTFTest, ACarrierWhoLeavesSendsTheFlagHome) {
  blue_takes_red_flag();
  mode->remove_player(1);
  EXPECT_EQ(state(2), FlagState::AT_BASE);
  EXPECT_FALSE(mode->is_player_carrying_flag(1));
  EXPECT_EQ(mode->flags[2].position, BASE2);
}

// While the flag is away, its area still reports ships passing the empty base. Neither a teammate
// nor the owner may change the carrier through it.
TEST_F(CTFTest, ACarriedFlagsAreaStaysAtItsBaseAndTouchingItThereDoesNothing) {
  blue_takes_red_flag();
  mode->on_flag_touched(2, blue2);
  mode->on_flag_touched(2, red);
  EXPECT_EQ(state(2), FlagState::CARRIED);
  EXPECT_EQ(mode->flags[2].carrier_id, 1);
}

// At 30 from the base the ship is outside the area, at about 1.1 it is inside. Two frames leave
// room for the overlap to be found in one and acted on in the next.
TEST_F(CTFTest, AShipFlyingIntoTheFlagAreaTakesIt) {
  blue->set_global_position(BASE2 + glm::vec3(0.0f, 0.0f, 30.0f));
  tree.step(1.0 / 60.0);
  EXPECT_EQ(state(2), FlagState::AT_BASE);
  blue->set_global_position(BASE2 + glm::vec3(0.0f, 1.0f, 0.5f));
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(state(2), FlagState::CARRIED);
}

TEST_F(CTFTest, AClientCopyFollowsTheSyncRecordAndAppliesNoRule) {
  blue_takes_red_flag();
  mode->on_player_kill(2, 1);
  mode->team_scores[1] = 3;
  // Through text, as the wire delivers it.
  const vz::Variant record = vz::Variant::parse(mode->get_state_for_sync().dump());

  auto* client_arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("ClientArena"));
  auto copy = std::make_unique<CTFMode>();
  // Cleared before the node enters the tree, so the copy never spends a frame as the deciding
  // side.
  copy->runs_rules = false;
  CTFMode* view = tree.get_root()->add_child(std::move(copy));
  // Using bases unlike the server's proves that the values checked below come from the record and
  // not from this call.
  view->setup(client_arena, {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});  // its own stations lie elsewhere
  std::vector<std::pair<std::string, int>> notes;
  view->flag_notification.connect([&](const std::string& e, int t) { notes.emplace_back(e, t); });
  view->apply_sync_state(record);
  EXPECT_EQ(view->flags[2].state, FlagState::DROPPED);
  EXPECT_EQ(view->flags[2].position, glm::vec3(0.0f, 0.0f, 50.0f));
  EXPECT_EQ(view->flags[1].base_position, BASE1);
  EXPECT_EQ(view->get_score(1), 3);
  EXPECT_EQ(view->current_state, GameState::PLAYING);
  auto* visual = dynamic_cast<vz::Node3D*>(client_arena->find_child("Flag_Team2", true));
  EXPECT_EQ(visual->get_global_position(), glm::vec3(0.0f, 0.0f, 50.0f));

  // By the rules this touch would return red's dropped flag, so an unchanged state shows that the
  // copy ignores it.
  view->on_flag_touched(2, red);  // the server decides, not the copy
  EXPECT_EQ(view->flags[2].state, FlagState::DROPPED);

  // The server's pilot picks it up and scores: the copy tells the HUD.
  mode->on_flag_touched(2, blue2);
  view->apply_sync_state(vz::Variant::parse(mode->get_state_for_sync().dump()));
  mode->on_flag_touched(1, blue2);
  view->apply_sync_state(vz::Variant::parse(mode->get_state_for_sync().dump()));
  // Notes come from comparing a record with the state before it. The first record, with its
  // dropped flag, raised none. "taken" names the flag's team, "captured" the team that scored.
  EXPECT_EQ(notes, (std::vector<std::pair<std::string, int>>{{"taken", 2}, {"captured", 1}}));

  // Junk in a record changes nothing it cannot read.
  view->apply_sync_state(vz::Variant::parse(R"j({"flags": {"2": {"state": 7, "position": "(nan, 0, 0)", "base_position": "(1e30, 0, 0)"}, "x": 1}, "state": "PLAYING"})j"));
  // AT_BASE is left over from the capture. The unknown state number, the NaN position and the
  // far-off base are each refused without disturbing the old values.
  EXPECT_EQ(view->flags[2].state, FlagState::AT_BASE);
  EXPECT_EQ(view->flags[2].position, BASE2);
  EXPECT_EQ(view->flags[2].base_position, BASE2);  // no place beyond any arena
}

TEST(CTFArena, BasesComeFromTheFirstStationOfEachTeam) {
  vz::SceneTree tree;
  tree.os().quiet = true;
  // The scenes have to be registered before one can be instantiated by its path.
  game::register_all_scenes(tree.scenes());
  // The cast holds only while this scene's root is an Arena. Ownership goes from the released
  // pointer to the new unique_ptr and on to the tree.
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(
      static_cast<game::Arena*>(tree.scenes().instantiate("scenes/game/arenas/arena_01").release())));
  auto mode = std::make_unique<CTFMode>();
  CTFMode* m = tree.get_root()->add_child(std::move(mode));
  m->setup_from_arena(arena);
  auto* s1 = arena->get_docking_station_for_team(1);
  auto* s2 = arena->get_docking_station_for_team(2);
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(m->team1_base, s1->get_global_position());
  EXPECT_EQ(m->team2_base, s2->get_global_position());
  // With a real arena the flags are placed under its own Flags node.
  EXPECT_NE(arena->get_node("GameElements/Flags/Flag_Team1"), nullptr);
}

}  // namespace
