/*
 * Drives TurfMode frame by frame through a real scene tree and checks capture, contest, scoring,
 * match end and sync. The fixture puts the mode under a fake server, enters six players and starts
 * the match; the tests then place ships or set zone fields directly and step the tree. Ships reach
 * the mode through the fake game manager, while results come back as signals, recorded broadcasts
 * and getters. Capture progress is one signed number per zone: -100 is fully blue (team 1), +100
 * fully red (team 2). The last test instead reads zone positions from a real arena scene.
 */
#include "scripts/game_modes/turf_mode.h"

#include <nlohmann/json.hpp>

#include "engine/os/platform.h"
#include "mode_fixture.h"
#include "scripts/world/docking_station.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"

using game::TurfMode;
using mode_test::ScoreEvent;
using GameState = TurfMode::GameState;

namespace {

// The index here is the zone id; texts shown to players count from one, so index 0 is announced as
// "Zone 1".
const std::vector<glm::vec3> ZONES = {{0, 0, 0}, {-500, 0, 0}, {500, 0, 0}};

class TurfTest : public mode_test::ModeTest<TurfMode> {
 protected:
  void SetUp() override {
    // Must come first: it creates the mode and the fakes, and the mode pointer is null until then.
    ModeTest::SetUp();
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
    mode->setup(arena, ZONES);
    for (int id = 1; id <= 6; ++id) mode->add_player(id, id % 2 == 1 ? 1 : 2);  // odd blue, even red
    mode->start_game();
  }
  // Frames of 1/60 s.
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
  }
  // Team parity must match the one in SetUp. The offset depends on the player number so that ships
  // sharing a zone don't overlap: player 4 stands 8 to the side, still well inside.
  game::BaseShip* in_zone(int player, int zone) {
    const int team = player % 2 == 1 ? 1 : 2;
    return fly(player, team, ZONES[static_cast<std::size_t>(zone)] + glm::vec3(2.0f * player, 0.0f, 1.0f));
  }
  vz::Node* arena = nullptr;
};

TEST_F(TurfTest, StartUpTextsAndVisuals) {
  EXPECT_EQ(mode->score_limit, 500);
  EXPECT_DOUBLE_EQ(mode->match_duration, 900.0);
  EXPECT_EQ(mode->get_mode_name(), "Turf Wars");
  EXPECT_EQ(mode->get_mode_description(), "Control zones to earn points! First team to 500 wins.");
  EXPECT_EQ(mode->get_zone_count(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* z = arena->find_child("Zone_" + std::to_string(i), true);
    ASSERT_NE(z, nullptr);
    auto* beam = dynamic_cast<vz::Node3D*>(z->find_child("Beam", false));
    ASSERT_NE(beam, nullptr);
    EXPECT_FALSE(beam->visible);
  }
  // Valid ids are 0 to 2. Ids beyond either end must give the neutral answers instead of reading
  // outside the list.
  EXPECT_EQ(mode->get_zone_owner(7), 0);
  EXPECT_FLOAT_EQ(mode->get_zone_progress(-1), 0.0f);
  EXPECT_FALSE(mode->is_zone_contested(3));
}

TEST_F(TurfTest, OneShipTakesANeutralZoneInTenSeconds) {
  in_zone(1, 0);
  std::vector<std::pair<int, int>> captured;
  mode->zone_captured.connect([&](int z, int t) { captured.emplace_back(z, t); });
  frames(60);
  EXPECT_NEAR(mode->get_zone_progress(0), -10.0f, 0.01f);
  // One ship moves progress by 10 a second, so 100 takes 600 frames. This stops at frame 599
  // (about -99.8), and the next two frames cross the line with one to spare for rounding.
  frames(9 * 60 - 1);
  EXPECT_EQ(mode->get_zone_owner(0), 0);
  frames(2);
  EXPECT_EQ(mode->get_zone_owner(0), 1);
  EXPECT_EQ(captured, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(announcements(), std::vector<std::string>{"Blue team captured Zone 1!"});
  EXPECT_EQ(scores.front(), (ScoreEvent{1, 50, "zone_capture"}));
  auto* beam = dynamic_cast<vz::Node3D*>(arena->find_child("Beam", true));
  EXPECT_TRUE(beam->visible);
  // The objective text counts zones for the local pilot's team, and the fake's default id 0
  // belongs to no player.
  gm->local_player_id = 1;
  EXPECT_EQ(mode->get_objective_text(), "Control zones! (1/3)");
}

TEST_F(TurfTest, BothTeamsInsideIsContestedAndStandsStill) {
  in_zone(1, 1);
  in_zone(2, 1);
  in_zone(4, 1);
  int contested = 0;
  // The signal fires on every contested frame, not just on the first, hence 120 for 120 frames.
  // Red's two ships against one gain nothing.
  mode->zone_contested.connect([&](int z) { contested += z == 1; });
  frames(120);
  EXPECT_TRUE(mode->is_zone_contested(1));
  EXPECT_FLOAT_EQ(mode->get_zone_progress(1), 0.0f);
  EXPECT_EQ(contested, 120);
}

TEST_F(TurfTest, AnEnemyZoneTurnsNeutralOnTheWayAndThenChangesHands) {
  mode->zones[2].capture_progress = -100.0f;
  mode->zones[2].owner_team = 1;
  in_zone(2, 2);
  in_zone(4, 2);  // two red ships: +20 a second
  // One frame adds 20/60, giving about -99.67, which is enough to end blue's ownership.
  frames(1);
  EXPECT_EQ(mode->get_zone_owner(2), 0);  // neutral just above -100
  EXPECT_EQ(announcements(), std::vector<std::string>{"Zone 3 neutralized!"});
  // From -100 to +100 is 200 points at 20 a second, or 600 frames; 602 have run by the end of this
  // call.
  frames(10 * 60 + 1);
  EXPECT_EQ(mode->get_zone_owner(2), 2);
  EXPECT_EQ(announcements().back(), "Red team captured Zone 3!");
}

TEST_F(TurfTest, ShipsOutOfPlayHoldNoZone) {
  game::BaseShip* dead = in_zone(1, 0);
  // Set after in_zone, because fly marks the ship as undocked. All three ships are blue, so
  // counting just one of them would show as -10.
  dead->is_alive = false;
  game::BaseShip* docked = in_zone(3, 0);
  docked->is_docked = true;
  fly(5, 1, ZONES[0] + glm::vec3(15.5f, 0.0f, 0.0f));  // just outside the radius
  frames(60);
  EXPECT_FLOAT_EQ(mode->get_zone_progress(0), 0.0f);
}

TEST_F(TurfTest, OwnedZonesPayExactPointsAtAnyFrameRate) {
  for (double fps : {7.0, 30.0, 60.0, 144.0, 250.0}) {
    SCOPED_TRACE(fps);
    // Restarting clears the score of the previous rate, so each pass counts from zero.
    mode->start_game();
    for (auto& z : mode->zones) {
      z.capture_progress = -100.0f;
      z.owner_team = 1;
    }
    int most_in_a_frame = 0;
    int last = 0;
    for (int i = 0; i < static_cast<int>(fps * 10); ++i) {
      tree.step(1.0 / fps);
      most_in_a_frame = std::max(most_in_a_frame, mode->get_score(1) - last);
      last = mode->get_score(1);
    }
    // Each zone pays one point a second: 3 x 10 = 30. Rounding per frame would miss this at some
    // rates, since a frame at 144 fps earns only about 0.02.
    EXPECT_EQ(mode->get_score(1), 30);  // three zones for ten seconds
    if (fps >= 60.0) {
      EXPECT_LE(most_in_a_frame, 1);
    }
  }
}

TEST_F(TurfTest, TheMatchEndsAtThePointLimit) {
  int winner = -1;
  mode->game_ended.connect([&](int w) { winner = w; });
  mode->team_scores[2] = 498;
  mode->zones[0].capture_progress = 100.0f;
  mode->zones[0].owner_team = 2;
  // Two seconds take 498 to 500. The third would pay another point if scoring went on after the
  // end, so the exact 500 below also checks that it stops.
  frames(3 * 60);
  EXPECT_EQ(winner, 2);
  EXPECT_EQ(mode->current_state, GameState::ENDED);
  EXPECT_EQ(mode->get_score(2), 500);
}

TEST_F(TurfTest, KillingADefenderInsideItsZonePaysTheKillerEvenATeammate) {
  mode->zones[0].capture_progress = -100.0f;
  mode->zones[0].owner_team = 1;
  in_zone(1, 0);
  // The killer comes first, then the victim. Only the victim's team and place decide the bonus, so
  // player 3 earns it for killing a fellow blue.
  mode->on_player_kill(2, 1);
  EXPECT_EQ(scores.back(), (ScoreEvent{2, 25, "defender_kill"}));
  mode->on_player_kill(3, 1);
  EXPECT_EQ(scores.back(), (ScoreEvent{3, 25, "defender_kill"}));
  fly(2, 2, ZONES[0]);
  scores.clear();
  mode->on_player_kill(1, 2);  // a red ship in a blue zone: no defender
  ASSERT_EQ(scores.size(), 1u);
  EXPECT_EQ(scores[0].reason, "kill");
}

TEST_F(TurfTest, SyncRecordCarriesZonesAndIgnoresBadEntries) {
  mode->zones[1].capture_progress = 42.0f;
  mode->zones[2].owner_team = 2;
  mode->zones[2].capture_progress = 100.0f;
  mode->zones[0].is_contested = true;
  // Going through text and back checks that the record survives serialising, not merely copying in
  // memory.
  const vz::Variant record = vz::Variant::parse(mode->get_state_for_sync().dump());

  auto copy = std::make_unique<TurfMode>();
  copy->runs_rules = false;
  TurfMode* view = tree.get_root()->add_child(std::move(copy));
  // Without an arena there is nowhere to put visuals, but the zones must still exist for the
  // record to fill in.
  view->setup(nullptr, ZONES);
  view->apply_sync_state(record);
  EXPECT_FLOAT_EQ(view->get_zone_progress(1), 42.0f);
  EXPECT_EQ(view->get_zone_owner(2), 2);
  EXPECT_TRUE(view->is_zone_contested(0));
  EXPECT_EQ(view->current_state, GameState::PLAYING);

  // In turn: an id too high, one below zero, a valid id with a bad owner and a non-numeric
  // progress, an entry that is no object, and one with no id. Zone 1 must keep its 42 and stay
  // neutral.
  view->apply_sync_state(vz::Variant::parse(
      R"({"zones": [{"id": 7, "owner": 1}, {"id": -1}, {"id": 1, "owner": 9, "progress": "x"}, 5, {"owner": 2}]})"));
  EXPECT_FLOAT_EQ(view->get_zone_progress(1), 42.0f);
  EXPECT_EQ(view->get_zone_owner(1), 0);
}

TEST(TurfArena, WithoutZoneMarkersTheZonesLieAtTheCentreAndAnEighthToEitherSide) {
  vz::SceneTree tree;
  tree.os().quiet = true;
  game::register_all_scenes(tree.scenes());
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(
      static_cast<game::Arena*>(tree.scenes().instantiate("scenes/game/arenas/arena_01").release())));
  TurfMode* m = tree.get_root()->add_child(std::make_unique<TurfMode>());
  m->setup_from_arena(arena);
  ASSERT_EQ(m->get_zone_count(), 3);
  EXPECT_EQ(m->zones[0].position, glm::vec3(0.0f));
  EXPECT_EQ(m->zones[1].position, glm::vec3(-1000.0f, 0.0f, 0.0f));
  EXPECT_EQ(m->zones[2].position, glm::vec3(1000.0f, 0.0f, 0.0f));
  EXPECT_NE(arena->get_node("GameElements/Zones/Zone_2"), nullptr);

  // A map's own markers take their place.
  auto* markers = arena->get_node("GameElements/Zones");
  for (float x : {10.0f, 20.0f}) {
    auto marker = std::make_unique<vz::Node3D>("Marker");
    marker->position = {x, 0.0f, 5.0f};
    markers->add_child(std::move(marker));
  }
  m->setup_from_arena(arena);
  // The container still held Zone_2 from the first setup, so a count of two also shows that the
  // mode doesn't take its own zone nodes for markers.
  ASSERT_EQ(m->get_zone_count(), 2);
  EXPECT_EQ(m->zones[1].position, glm::vec3(20.0f, 0.0f, 5.0f));
}

}  // namespace
