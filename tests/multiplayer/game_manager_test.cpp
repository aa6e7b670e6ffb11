// The game manager on its own: game start, spawning, the registry, kills and
// scores, the match end and the exploration death sequence.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/os/memory_credential_store.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "resources/ships/ship_data.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "tests/multiplayer/mp_fixture.h"
#include "tests/support/account_service_double.h"
#include "tests/support/temp_dir.h"

using namespace mp_test;
using game::GameManager;

namespace {

// Runs the game manager inside a single peer's tree and feeds it by direct calls, by relay
// messages and by the signals of its ships, then checks the ship registry, the player records, the
// state and the signals it sends. Spawning the local ship, the match clock and the death countdown
// all advance when the tree is stepped, so the tests step it explicitly. Setting the local id
// before or after the game starts decides whether the manager spawns that ship by itself.
struct GM : ::testing::Test {
  // Declared before the peer so that the directory exists when the peer is built and is removed
  // after the peer is gone.
  testing_support::TempUserDir dir;
  Peer p;
  GameManager& gm = *p.gm;
  // The two frames let the deferred local spawn run its course. With no local id set it adds no
  // ship, so tests that set the id after this call do their own spawning.
  void start() {
    gm.start_game("deathmatch", "arena_01");
    p.tree.step(1.0 / 60.0);
    p.tree.step(1.0 / 60.0);
  }
};

TEST_F(GM, EnterGalaxyUsesDefaultsUntilTheServerNamesMapAndMode) {
  std::vector<std::string> started;
  gm.match_started.connect([&](const std::string& mode, const std::string& map) { started.push_back(mode + "/" + map); });
  gm.enter_galaxy(nullptr);
  EXPECT_EQ(started.back(), "deathmatch/arena_01");
  EXPECT_EQ(gm.current_state, GameManager::PLAYING);
  EXPECT_DOUBLE_EQ(gm.match_duration, 600.0);

  // The relay hands over the full state first, then the map and mode.
  std::string mode_seen_by_listener;
  p.relay->game_state_received.connect([&](const Variant&) { mode_seen_by_listener = gm.current_mode; });
  p.relay->_send_game_state(Variant{{"map", "arena_02"}, {"mode", "ctf"}, {"players", Variant::object()}});
  EXPECT_EQ(mode_seen_by_listener, "deathmatch");
  // The second entry uses the names kept from the relay's message. The match length follows the
  // mode: 600 seconds for deathmatch, 900 for ctf.
  gm.enter_galaxy(nullptr);
  EXPECT_EQ(started.back(), "ctf/arena_02");
  EXPECT_DOUBLE_EQ(gm.match_duration, 900.0);
  // No such arena: the error path, and still playing.
  EXPECT_EQ(gm.current_arena.get(), nullptr);
  EXPECT_EQ(gm.current_state, GameManager::PLAYING);
  // A state without map or mode changes neither.
  p.relay->_send_game_state(Variant{{"players", Variant::object()}});
  EXPECT_EQ(gm.current_map, "arena_02");
  EXPECT_EQ(gm.current_mode, "ctf");
}

TEST_F(GM, ShipIdsOutsideTheCatalogueTakeTheNearestSceneAndKeepTheirId) {
  struct Case {
    int ship_id;
    const char* scene;
  } cases[] = {{0, "scenes/ships/warbird"}, {1, "scenes/ships/warbird"}, {5, "scenes/ships/terrier"}, {9, "scenes/ships/shark"}};
  for (auto& c : cases) EXPECT_EQ(GameManager::ship_scene_for(c.ship_id), c.scene);
  start();
  // The arguments are player id, ship id, team and position. The first three are plain integers,
  // so swapping them would still compile.
  game::BaseShip* cadet = gm.spawn_player(7, 0, 2, {5, 0, 5});
  ASSERT_NE(cadet, nullptr);
  EXPECT_EQ(cadet->ship_id, 0);
  EXPECT_EQ(cadet->ship_data->ship_id, game::ShipData::get_by_id(0)->ship_id);
  EXPECT_EQ(cadet->team, 2);
  EXPECT_FALSE(cadet->is_local_player);
  // The arena declined to dock it: free, initialised, where asked.
  EXPECT_FALSE(cadet->is_docked);
  EXPECT_TRUE(cadet->is_initialized);
  EXPECT_EQ(cadet->get_global_position(), glm::vec3(5, 0, 5));
  EXPECT_EQ(cadet->get_parent(), gm.current_arena.get());
}

TEST_F(GM, SpawningWorksWithADockingArenaAPlainArenaAndNoArena) {
  // An arena that docks.
  p.arena_docks = true;
  start();
  game::BaseShip* docked = gm.spawn_player(3, 1, 2, {1, 2, 3});
  ASSERT_NE(docked, nullptr);
  EXPECT_TRUE(docked->is_docked);
  EXPECT_EQ(p.arena()->docked_teams, std::vector<int>{2});

  // A play scene without the arena's operations: the ship is its child.
  p.tree.scenes().add("scenes/game/arenas/plain", [] { return std::make_unique<vz::Node3D>("Plain"); });
  gm.start_game("deathmatch", "plain");
  EXPECT_EQ(gm.get_player(3), nullptr);  // the old arena went with its ships
  game::BaseShip* free_ship = gm.spawn_player(4, 2, 1, {9, 0, 9});
  ASSERT_NE(free_ship, nullptr);
  EXPECT_EQ(free_ship->get_parent(), gm.current_arena.get());
  EXPECT_FALSE(free_ship->is_docked);

  // No arena (as on a server that has not loaded one): registered, in no world.
  gm.current_arena.reset();
  game::BaseShip* loose = gm.spawn_player(5, 1, 1, {1, 1, 1});
  ASSERT_NE(loose, nullptr);
  // The ship has no place in the tree here, yet the registry must still find it and report the
  // position it was asked to take.
  EXPECT_FALSE(loose->is_inside_tree());
  EXPECT_EQ(gm.get_player(5), loose);
  EXPECT_EQ(gm.get_player_ship_position(5), glm::vec3(1, 1, 1));

  // A missing ship scene: nothing registered.
  p.tree.scenes().remove("scenes/ships/shark");
  EXPECT_EQ(gm.spawn_player(6, 8, 1, {}), nullptr);
  EXPECT_EQ(gm.get_player(6), nullptr);
}

TEST_F(GM, SpawningOverARegisteredIdReplacesTheEarlierShip) {
  start();
  gm.player_data[2] = Variant{{"username", "a"}, {"kills", 0}};
  game::BaseShip* first = gm.spawn_player(2, 1, 1, {});
  // This reference turns false once the ship is freed, which a raw pointer could not show.
  auto first_ref = first->ref<game::BaseShip>();
  std::vector<int> died;
  gm.player_died.connect([&](int v, int) { died.push_back(v); });
  game::BaseShip* second = gm.spawn_player(2, 1, 1, {});
  EXPECT_EQ(gm.get_player(2), second);
  // The replaced ship is freed at the next step, not at once, so the pointer is still valid here.
  // Emitting after the step would touch a dead object.
  first->ship_destroyed.emit(9);  // the old ship is no longer bound to the id
  EXPECT_TRUE(died.empty());
  // A step of zero time carries out the pending free without advancing the game.
  p.tree.step(0.0);
  EXPECT_FALSE(first_ref);  // freed
}

TEST_F(GM, AFullStateSpawnsItsPlayersOnceWhateverTheKeyForm) {
  start();
  // Set after start(), so the ship must come from the state message and not from the deferred
  // local spawn.
  gm.local_player_id = 3;
  Variant state{{"map", "arena_01"}, {"mode", "deathmatch"}};
  // The keys are text and are turned into integer ids. "abc" is not a number and is dropped, which
  // leaves a count of 2 from three entries.
  state["players"] = Variant{{"3", {{"username", "me"}, {"team", 2}, {"ship_id", 4}}},
                            {"4", {{"username", "you"}}},
                            {"abc", {{"team", 1}}}};
  p.relay->_send_game_state(state);
  ASSERT_NE(gm.get_player(3), nullptr);
  ASSERT_NE(gm.get_player(4), nullptr);
  EXPECT_EQ(gm.get_player_count(), 2);
  EXPECT_EQ(gm.get_player(3)->ship_id, 4);
  EXPECT_EQ(gm.get_player(3)->team, 2);
  EXPECT_TRUE(gm.get_player(3)->is_local_player);
  EXPECT_EQ(gm.get_player(4)->team, 1);  // defaults: team 1, ship 1
  EXPECT_EQ(gm.get_player(4)->ship_id, 1);
  EXPECT_EQ(p.arena()->local, gm.get_player(3));
  EXPECT_EQ(gm.player_data.at(4)["username"], "you");
  // The same state again: registered ids are skipped.
  game::BaseShip* before = gm.get_player(4);
  // An unchanged pointer shows the ship was left alone. Calling spawn_player directly with a
  // registered id would have replaced it.
  p.relay->_send_game_state(state);
  EXPECT_EQ(gm.get_player(4), before);
  // Later joiners and leavers.
  p.relay->_notify_player_joined(8, "late", 2);
  p.relay->_notify_player_joined(3, "me again", 1);  // own id: skipped
  ASSERT_NE(gm.get_player(8), nullptr);
  EXPECT_EQ(gm.get_player(8)->team, 2);
  EXPECT_EQ(gm.get_player(3)->team, 2);
  // Leaving removes both the ship and the player record.
  p.relay->_notify_player_left(8, "late");
  EXPECT_EQ(gm.get_player(8), nullptr);
  EXPECT_FALSE(gm.player_data.count(8));
}

TEST_F(GM, TheLocalSpawnComesOneFrameLaterWithDefaultsWithoutAState) {
  // The id must be known before the game starts, because the deferred spawn uses it. 0 stands for
  // no local player, as the second half shows.
  gm.local_player_id = 5;
  gm.start_game("deathmatch", "arena_01");
  EXPECT_EQ(gm.get_player(5), nullptr);  // match_started comes before the ship
  p.tree.step(1.0 / 60.0);
  p.tree.step(1.0 / 60.0);
  game::BaseShip* ship = gm.get_player(5);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->team, 1);
  EXPECT_EQ(ship->get_global_position(), glm::vec3(-100, 0, 0));  // the arena's spawn point of team 1
  EXPECT_EQ(p.arena()->local, ship);

  // No local id and no state: nothing.
  gm.leave_game();
  gm.local_player_id = 0;
  gm.start_game("deathmatch", "arena_01");
  p.tree.step(1.0 / 60.0);
  p.tree.step(1.0 / 60.0);
  EXPECT_EQ(gm.get_player_count(), 0);
}

TEST_F(GM, TheLocalSpawnFliesTheShipChosenInTheProfile) {
  // The profile has to be in the tree before the game starts, as the spawn looks there for the
  // chosen ship.
  auto* pd = p.tree.get_root()->add_child(std::make_unique<game::PlayerData>());
  struct Case {
    std::vector<int> unlocked;
    int equipped, flown;
  };
  const std::vector<Case> cases{{{1, 5}, 5, 5}, {{1}, 7, 1}};  // a ship not unlocked is never flown
  for (const auto& c : cases) {
    SCOPED_TRACE(c.equipped);
    // Writing the fields directly allows a state where the equipped ship is not unlocked: 7 is
    // chosen, 1 alone is unlocked, and ship 1 is flown.
    pd->unlocked_ships = c.unlocked;
    pd->equipped_ship = c.equipped;
    // Leaving clears the registry, so the second case cannot pass or fail on the ship of the
    // first.
    gm.leave_game();
    gm.local_player_id = 5;
    gm.start_game("deathmatch", "arena_01");
    p.tree.step(1.0 / 60.0);
    p.tree.step(1.0 / 60.0);
    ASSERT_NE(gm.get_player(5), nullptr);
    EXPECT_EQ(gm.get_player(5)->ship_id, c.flown);
  }
}

TEST_F(GM, KillsDeathsAndBountyScores) {
  start();
  gm.player_data[2] = Variant{{"username", "killer"}};
  gm.player_data[3] = Variant{{"username", "victim"}};
  game::BaseShip* victim = gm.spawn_player(3, 1, 2, {});
  victim->bounty = 40;
  std::vector<std::pair<int, int>> died;
  // The signal gives victim then killer, while _on_player_destroyed takes killer then victim.
  gm.player_died.connect([&](int v, int k) { died.emplace_back(v, k); });

  // The records hold no counters yet, so missing ones count from 0. The victim's bounty of 40 goes
  // to the killer's score.
  gm._on_player_destroyed(2, 3);
  EXPECT_EQ(gm.player_data[2]["kills"], 1);
  EXPECT_EQ(gm.player_data[2]["score"], 40);
  EXPECT_EQ(gm.player_data[3]["deaths"], 1);
  // No killer, or the victim itself: announced, not counted.
  gm._on_player_destroyed(0, 3);
  gm._on_player_destroyed(3, 3);
  // All three deaths are announced, but the victim's count stays at 1.
  EXPECT_EQ(died.size(), 3u);
  EXPECT_EQ(gm.player_data[3]["deaths"], 1);
  // Bounty needs the victim's ship; the killer needs a record.
  gm.add_kill(2, 99);
  EXPECT_EQ(gm.player_data[2]["kills"], 2);
  EXPECT_EQ(gm.player_data[2]["score"], 40);
  // The killer has no record, yet the victim's death still counts (1 to 2). The check below uses
  // count() because indexing would create the record.
  gm.add_kill(77, 3);
  EXPECT_EQ(gm.player_data[3]["deaths"], 2);
  EXPECT_FALSE(gm.player_data.count(77));
  // A registered ship's own destruction reaches the bookkeeping.
  victim->ship_destroyed.emit(2);
  EXPECT_EQ(died.back(), std::make_pair(3, 2));
  EXPECT_EQ(gm.player_data[2]["kills"], 3);
}

TEST_F(GM, MatchEndPicksTheWinnerAndReportsTheResults) {
  struct Case {
    // A winner of 0 means a draw.
    int t1, t2, winner;
  } cases[] = {{3, 3, 0}, {4, 2, 1}, {0, 1, 2}};
  for (auto& c : cases) {
    gm.team_scores = {{1, c.t1}, {2, c.t2}};
    int winner = -1;
    auto conn = gm.match_ended.connect([&](int w, std::map<int, int>) { winner = w; });
    gm.end_match();
    // The handler writes to a variable local to this pass of the loop, so it must be disconnected
    // before that variable goes out of scope.
    conn.disconnect();
    EXPECT_EQ(winner, c.winner) << c.t1 << ":" << c.t2;
    EXPECT_EQ(gm.current_state, GameManager::MATCH_END);
  }
  gm.current_mode = "turf";
  gm.current_map = "arena_03";
  // The duration is cut to whole seconds, not rounded: 61.9 becomes 61.
  gm.match_time = 61.9;
  gm.player_data[4] = Variant{{"kills", 2}, {"team", 1}};
  Variant r = gm.build_match_results();
  EXPECT_EQ(r["mode"], "turf");
  EXPECT_EQ(r["duration"], 61);
  // These scores are left over from the last case of the loop, 0 to 1. Reordering the cases would
  // change what is expected here.
  EXPECT_EQ(r["team_scores"]["1"], 0);
  EXPECT_EQ(r["team_scores"]["2"], 1);
  // Missing fields are filled in: deaths and score with 0, the ship with 1. The id comes from the
  // map key, not from the record.
  EXPECT_EQ(r["players"][0], (Variant{{"id", 4}, {"kills", 2}, {"deaths", 0}, {"score", 0}, {"team", 1}, {"ship", 1}}));
}

TEST(GameManagerReport, TheMatchEndPostsTheResultsToTheAccountService) {
  testing_support::TempUserDir dir;
  // Declared before the peer, so the service outlives the client that talks to it.
  testing_support::AccountServiceDouble service;
  service.envelope("POST", "/matches", true);
  std::vector<std::unique_ptr<vz::Node>> extra;
  auto api = std::make_unique<game::APIClient>();
  api->credential_store = std::make_unique<vz::MemoryCredentialStore>();
  // Points the client at the local double, and the credentials stay in memory, so the test needs
  // no real account service.
  api->base_url_override = service.base_url();
  extra.push_back(std::move(api));
  Peer p(false, std::move(extra));
  p.gm->current_mode = "deathmatch";
  p.gm->team_scores = {{1, 4}, {2, 2}};
  p.gm->player_data[3] = Variant{{"kills", 1}};
  p.gm->end_match();
  // The post is asynchronous, so the tree is stepped with real pauses until the request arrives.
  // The limit of 2500 rounds of 2 ms gives it at least five seconds.
  for (int i = 0; i < 2500 && !service.last("POST", "/matches"); ++i) {
    p.tree.step(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto req = service.last("POST", "/matches");
  ASSERT_TRUE(req.has_value());
  auto body = nlohmann::ordered_json::parse(req->body);
  EXPECT_EQ(body["mode"], "deathmatch");
  EXPECT_EQ(body["team_scores"]["1"], 4);
  EXPECT_EQ(body["players"][0]["id"], 3);
  EXPECT_EQ(body["players"][0]["kills"], 1);
}

TEST_F(GM, TheMatchClockRunsOutsideExplorationModeOnly) {
  start();
  testing_support::step_for(p.tree, 1.0);
  EXPECT_DOUBLE_EQ(gm.match_time, 0.0);
  gm.exploration_mode = false;
  // Set after start(), because starting a game sets the length from the mode and would overwrite
  // this.
  gm.match_duration = 0.5;
  testing_support::step_for(p.tree, 0.6);
  EXPECT_EQ(gm.current_state, GameManager::MATCH_END);
  int changes = 0;
  gm.game_state_changed.connect([&](GameManager::GameState) { ++changes; });
  // Entering the state it is already in still sends the signal. The handler was connected after
  // the clock ran out, so that earlier change is not in the count.
  gm.change_state(GameManager::MATCH_END);
  EXPECT_EQ(changes, 1);
}

TEST_F(GM, TheExplorationDeathCountsDownAndEndsTheGameAfterThreeSeconds) {
  start();
  gm.local_player_id = 2;
  gm.spawn_player(2, 1, 1, {});
  int started = 0, complete = 0;
  gm.exploration_death_started.connect([&] { ++started; });
  gm.exploration_death_complete.connect([&] { ++complete; });
  gm._on_player_destroyed(5, 2);
  gm._on_player_destroyed(5, 2);  // one sequence at a time
  EXPECT_EQ(started, 1);
  vz::Node* overlay = p.tree.get_root()->find_child("DeathOverlay", false);
  ASSERT_NE(overlay, nullptr);
  auto* countdown = dynamic_cast<vz::Label*>(overlay->find_child("Line2", false));
  auto* title = dynamic_cast<vz::Label*>(overlay->find_child("Line0", false));
  ASSERT_TRUE(countdown && title);
  EXPECT_EQ(title->text, "SHIP DESTROYED");
  EXPECT_EQ(title->font_size, 48);
  EXPECT_EQ(countdown->text, "Disconnecting in 3...");
  testing_support::step_for(p.tree, 0.5);
  EXPECT_NEAR(static_cast<vz::Control*>(overlay)->modulate.a, 1.0f, 1e-3);  // faded in
  // The total is now 1.05 seconds, just past the first tick. The whole seconds added below land at
  // 2.05 and 3.05, clear of the exact borders where rounding could decide the text.
  testing_support::step_for(p.tree, 0.55);
  EXPECT_EQ(countdown->text, "Disconnecting in 2...");
  testing_support::step_for(p.tree, 1.0);
  EXPECT_EQ(countdown->text, "Disconnecting in 1...");
  EXPECT_EQ(complete, 0);
  testing_support::step_for(p.tree, 1.0);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(gm.current_state, GameManager::DISCONNECTED);  // no menu scene to return to
  EXPECT_EQ(gm.current_arena.get(), nullptr);
  EXPECT_EQ(gm.get_player_count(), 0);
  EXPECT_EQ(p.tree.get_root()->find_child("DeathOverlay", false), nullptr);
}

TEST_F(GM, TheDeathSequenceReturnsToTheMenuAndLeavingCancelsIt) {
  // With a menu scene registered the sequence ends in MENU, where the test above, without one,
  // ends in DISCONNECTED.
  p.tree.scenes().add("scenes/ui/main_menu", [] { return std::make_unique<vz::Control>("MainMenu"); });
  start();
  gm.local_player_id = 2;
  // No ship was spawned for the local id and there is no killer; the sequence must start all the
  // same.
  gm._on_player_destroyed(0, 2);
  testing_support::step_for(p.tree, 3.1);
  EXPECT_EQ(gm.current_state, GameManager::MENU);
  EXPECT_NE(p.tree.get_root()->find_child("MainMenu", false), nullptr);

  // Leaving during a sequence: nothing of it fires later.
  start();
  int complete = 0;
  // Connected after the first sequence has finished, so it can count just the one that is
  // cancelled.
  gm.exploration_death_complete.connect([&] { ++complete; });
  gm._on_player_destroyed(0, 2);
  gm.leave_game();
  // The overlay must be gone as soon as leave_game returns, without a step in between.
  EXPECT_EQ(p.tree.get_root()->find_child("DeathOverlay", false), nullptr);
  // Four seconds is longer than the whole countdown, so a timer left running would show up here.
  testing_support::step_for(p.tree, 4.0);
  EXPECT_EQ(complete, 0);
  EXPECT_EQ(gm.current_state, GameManager::MENU);
  EXPECT_EQ(gm.team_scores, (std::map<int, int>{{1, 0}, {2, 0}}));
}

TEST_F(GM, StartingRemovesTheEntryOrTheScreens) {
  p.tree.get_root()->add_child(std::make_unique<vz::Control>("Lobby"));
  start();
  EXPECT_EQ(p.tree.get_root()->find_child("Lobby", false), nullptr);
  EXPECT_NE(gm.current_arena.get(), nullptr);
  // A map name that is not a plain name never reaches a scene path.
  gm.start_game("deathmatch", "../arena_01");
  EXPECT_EQ(gm.current_arena.get(), nullptr);
}

}  // namespace
