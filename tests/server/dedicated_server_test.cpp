// The dedicated server's rules, driven through a stand-in for the network and
// game services, with time stepped by hand.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "scripts/game_modes/base_game_mode.h"
#include "engine/os/platform.h"
#include "scripts/game_modes/ctf_mode.h"
#include "scripts/server/mode_settings.h"
#include "scripts/server/dedicated_server.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/support/temp_dir.h"

namespace {

using game::DedicatedServer;

// Writes most outgoing messages as one text line in call order, so tests look for exact strings
// such as "kick 9 Authentication timeout". Ships are real nodes made from the tree's scenes, which
// lets tests fire their signals.
struct FakeServices : game::ServerServices {
  // Set by ServerTest::start() before the server gets these services; spawn_player cannot make a
  // ship without it.
  vz::SceneTree* tree = nullptr;
  // Borrowed from the server through set_current_arena. While it is null, no ship can be spawned.
  vz::Node* arena = nullptr;
  // Node references instead of raw pointers, because a ship can be freed elsewhere, for example
  // along with its arena; the entry then reads as null.
  std::map<int, vz::NodeRef<game::BaseShip>> ships;
  std::vector<std::string> sent;  // one line per message
  std::vector<int> dropped;
  // Holds the last state sent to each peer: a later one replaces it, while "sent" still has a line
  // for both.
  std::map<int, vz::Variant> states;
  // Counts the inputs that the server let through, so dropped ones show as a difference.
  int inputs = 0;
  bool relay = true;
  bool closed = false;

  bool attach(DedicatedServer*) override { return relay; }
  bool has_relay() const override { return relay; }
  int host_server(int) override { return 0; }
  int get_bound_port() const override { return 7777; }
  void disconnect_from_server() override { closed = true; }
  void drop_peer(int id) override { dropped.push_back(id); }
  void send_request_auth(int id) override { sent.push_back("request_auth " + std::to_string(id)); }
  void send_kick(int id, const std::string& r) override { sent.push_back("kick " + std::to_string(id) + " " + r); }
  void send_game_state(int id, vz::Variant& s) override {
    states[id] = s;
    sent.push_back("state " + std::to_string(id));
  }
  void send_player_joined(int id, const std::string& name, int team) override {
    sent.push_back("joined " + std::to_string(id) + " " + name + " " + std::to_string(team));
  }
  void send_player_left(int id, const std::string& name) override {
    sent.push_back("left " + std::to_string(id) + " " + name);
  }
  void send_map_change(const std::string& mode, const std::string& map) override {
    sent.push_back("map_change " + mode + " " + map);
  }
  void send_chat(const std::string& s, const std::string& m) override { sent.push_back("chat " + s + ": " + m); }
  // Kept whole and apart from "sent", because tests count these states and look inside them.
  void send_mode_state(const vz::Variant& state) override { mode_states.push_back(state); }
  std::vector<vz::Variant> mode_states;
  // Counts calls, not elapsed ticks; the tick tests compare it with the server's own tick_count.
  void server_tick() override { ++ticks_sent; }
  int ticks_sent = 0;
  void process_player_input(int, const vz::Variant&) override { ++inputs; }
  void broadcast_player_death(int v, int k) override {
    sent.push_back("death " + std::to_string(v) + " by " + std::to_string(k));
  }
  void broadcast_player_respawn(int id, const glm::vec3&) override { sent.push_back("respawn " + std::to_string(id)); }
  void set_current_arena(vz::Node* a) override { arena = a; }
  // Replaces any ship the peer already has. The arena takes ownership of the new one, while the
  // map and the caller get only references to it.
  game::BaseShip* spawn_player(int id, int ship_id, int team, const glm::vec3& pos) override {
    remove_player(id);
    auto node = tree->scenes().instantiate(game::ship_scene_path(ship_id));
    auto* ship = dynamic_cast<game::BaseShip*>(node.get());
    // With no arena, or a scene that is not a ship, the new node is freed on return. The peer is
    // then left without a ship, as its old one was removed above.
    if (!ship || !arena) return nullptr;
    // Filled in before add_child, so the ship enters the tree with its owner, team and place
    // already known.
    ship->player_id = id;
    ship->team = team;
    ship->position = pos;
    arena->add_child(std::move(node));
    ships[id].reset(ship);
    return ship;
  }
  void remove_player(int id) override {
    auto it = ships.find(id);
    if (it == ships.end()) return;
    // Deletion is deferred, so a ship can be removed from inside its own signal. The map entry
    // goes at once, and the peer counts as shipless from here on.
    if (auto* s = it->second.get()) s->queue_free();
    ships.erase(it);
  }
  // Null means either that the peer never had a ship or that its ship has since been freed.
  game::BaseShip* get_player_ship(int id) override {
    auto it = ships.find(id);
    return it == ships.end() ? nullptr : it->second.get();
  }

  // Matches the whole line, unlike logged(), which looks for a part of one.
  bool has(const std::string& line) const { return std::find(sent.begin(), sent.end(), line) != sent.end(); }
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::register_ship_scenes(tree.scenes());
    // Bare nodes whose names tell which scene was loaded: "Arena02" for arena_02 and "Arena" for
    // the fallback.
    tree.scenes().add("scenes/game/arena", [] { return std::make_unique<vz::Node3D>("Arena"); });
    tree.scenes().add("scenes/game/arenas/arena_02", [] { return std::make_unique<vz::Node3D>("Arena02"); });
    config = std::make_shared<game::ServerConfig>();
    // Sign-in, the account API and the log file are switched off, so the tests need no outside
    // service. A warm-up of zero lets a match start within the first frames.
    config->require_auth = false;
    config->api_enabled = false;
    config->log_to_file = false;
    config->warmup_duration = 0;
  }

  // Changes to config belong before this call. Services, settings and log output are handed over
  // before the server enters the tree, so that it finds them when it starts up; the raw pointers
  // are for the tests and own nothing.
  void start() {
    auto s = std::make_unique<DedicatedServer>();
    auto f = std::make_unique<FakeServices>();
    fake = f.get();
    fake->tree = &tree;
    s->set_services(std::move(f));
    s->set_config(config);
    s->log.console_output = [this](const std::string& line) { lines.push_back(line); };
    server = tree.get_root()->add_child(std::move(s));
    tree.step(1.0 / 60.0);
  }

  // Connects first and answers second: the link must be waiting in pending_auth, or the answer
  // creates no player. Returns the team, or -1 if the server refused the pilot.
  int join(int peer) {
    fake->player_connected.emit(peer);
    server->_handle_authenticate(peer, "anonymous");
    const auto* rec = server->get_player_record(peer);
    return rec ? rec->team : -1;
  }

  bool logged(const std::string& text) const {
    for (auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Members are destroyed in reverse order, so the user directory outlasts the tree and anything
  // it still writes on the way down.
  testing_support::TempUserDir dir;
  std::vector<std::string> lines;  // outlives the tree, which logs as it goes
  vz::SceneTree tree;
  std::shared_ptr<game::ServerConfig> config;
  // The tree owns the server and the server owns the fake. Both are null until start().
  DedicatedServer* server = nullptr;
  FakeServices* fake = nullptr;
};

TEST_F(ServerTest, AnonymousPlayersAlternateTeamsAndGetTheirOwnStateEntry) {
  start();
  // A new pilot joins the smaller team, and a tie goes to team 1: peer 5 finds 0:0, peer 6 finds
  // 1:0 and peer 7 finds 1:1.
  EXPECT_EQ(join(5), 1);
  EXPECT_EQ(join(6), 2);
  EXPECT_EQ(join(7), 1);
  EXPECT_TRUE(fake->has("request_auth 5"));
  // With sign-in off, the name and the user id both come from the peer number.
  EXPECT_EQ(server->get_player_record(6)->username, "Player_6");
  EXPECT_EQ(server->get_player_record(6)->user_id, 6);
  const auto& state = fake->states[6];
  EXPECT_EQ(state["players"]["6"]["team"], 2);
  EXPECT_EQ(state["players"]["6"]["ship_id"], 1);
  EXPECT_EQ(state["map"], "arena_01");
  EXPECT_TRUE(fake->has("joined 7 Player_7 1"));
  EXPECT_TRUE(logged("Player authenticated: Player_5 (peer_id=5)"));
  // A second answer changes nothing.
  server->_handle_authenticate(5, "anonymous");
  EXPECT_EQ(server->authenticated_players.size(), 3u);
  // A departure frees a place on that team.
  fake->player_disconnected.emit(6);
  EXPECT_TRUE(fake->has("left 6 Player_6"));
  // With 6 gone the teams stand at 2:0, so the next pilot joins team 2.
  EXPECT_EQ(join(8), 2);
}

// The roster is kept between joins: whatever changed in between, each game
// state must list the pilots as their records stand, in the order they came.
TEST_F(ServerTest, EachGameStateListsThePilotsAsTheirRecordsStandNow) {
  start();
  // Rebuilds the expected roster from the live records on each call, so a kept roster that missed
  // a join, a departure or a new team would differ.
  auto listed = [&](int peer) {
    vz::Variant want = vz::Variant::object();
    for (auto& [id, rec] : server->authenticated_players)
      want[std::to_string(id)] = vz::Variant{{"username", rec.username}, {"team", rec.team}, {"ship_id", rec.ship_id}};
    return fake->states[peer]["players"] == want;
  };
  for (int peer : {5, 6, 7}) join(peer);
  EXPECT_TRUE(listed(7));
  fake->player_disconnected.emit(6);  // from the middle of the roster
  join(8);
  EXPECT_TRUE(listed(8));
  EXPECT_EQ(fake->states[8]["players"].size(), 3u);
  // A new game deals the teams again and sends everyone the state.
  const int team_before = server->get_player_record(7)->team;
  // Before this the teams are 5 and 8 apart from 7's side as dealt on joining: 7 is on team 1.
  // Dealing 5, 7 and 8 afresh gives teams 1, 2 and 1, so 7 must change sides and an outdated
  // roster entry would show.
  server->admin_change_map("arena_02");
  EXPECT_NE(server->get_player_record(7)->team, team_before);
  for (int peer : {5, 7, 8}) EXPECT_TRUE(listed(peer)) << peer;
}

TEST_F(ServerTest, SilentPeerIsKickedWhenItsWindowEndsAndDroppedHalfASecondLater) {
  start();
  fake->player_connected.emit(9);
  // The window is ten seconds: at 9.9 the peer is still waiting, and at 10.1 it has been kicked.
  testing_support::step_for(tree, 9.9);
  EXPECT_FALSE(fake->has("kick 9 Authentication timeout"));
  testing_support::step_for(tree, 0.2);
  EXPECT_TRUE(fake->has("kick 9 Authentication timeout"));
  EXPECT_TRUE(logged("[WARN] Auth timeout for peer_id=9"));
  EXPECT_TRUE(server->pending_auth.empty());
  // The kick message goes out first and the link stays up for another half second, which gives the
  // message time to arrive. At 10.1 seconds nothing is dropped yet; at 10.7 it is.
  EXPECT_TRUE(fake->dropped.empty());
  testing_support::step_for(tree, 0.6);
  EXPECT_EQ(fake->dropped, std::vector<int>{9});
  // A late answer creates no player.
  server->_handle_authenticate(9, "anonymous");
  EXPECT_EQ(server->get_player_record(9), nullptr);
}

// Only pilots fill the slots: links still authenticating wait in a room of
// their own, so a crowd of silent links cannot keep the real pilots out.
TEST_F(ServerTest, FullServerRefusesTheNextPilotNotTheWaitingLinks) {
  config->max_players = 2;
  start();
  join(2);
  // One slot is left, yet both links may wait, since a waiting link takes no slot. Whoever answers
  // first gets the place.
  fake->player_connected.emit(3);
  fake->player_connected.emit(4);
  EXPECT_TRUE(server->pending_auth.count(3) && server->pending_auth.count(4));
  server->_handle_authenticate(3, "anonymous");
  server->_handle_authenticate(4, "anonymous");  // the third pilot of two
  EXPECT_TRUE(server->get_player_record(3));
  EXPECT_FALSE(server->get_player_record(4));
  EXPECT_TRUE(fake->has("kick 4 Server full"));
  // Now that pilots hold both slots, a new link is turned away on connecting and never enters the
  // waiting room.
  fake->player_connected.emit(5);
  EXPECT_TRUE(fake->has("kick 5 Server full"));
  EXPECT_FALSE(server->pending_auth.count(5));
}

TEST_F(ServerTest, WaitingLinksHaveTheirOwnCapInTotal) {
  config->max_pending_auth = 3;
  start();
  // Links 2, 3 and 4 fill the three waiting places, so the fourth link, peer 5, is refused at
  // once.
  for (int id = 2; id <= 5; ++id) fake->player_connected.emit(id);
  EXPECT_EQ(server->pending_auth.size(), 3u);
  EXPECT_TRUE(fake->has("kick 5 Server busy, try again shortly"));
}

TEST_F(ServerTest, TicksDueInOneFrameAreCountedButSentOnce) {
  start();
  // start() has already stepped a frame, so the test measures differences from here.
  const long long ticks = server->tick_count;
  const int sent = fake->ticks_sent;
  // 0.1 seconds at 60 ticks a second is 6 ticks. One snapshot covers them all, which leaves 5
  // counted as folded.
  tree.step(0.1);  // a late frame: six ticks are due
  EXPECT_EQ(server->tick_count - ticks, 6);
  EXPECT_EQ(fake->ticks_sent - sent, 1);
  tree.step(0.005);  // none due yet
  EXPECT_EQ(fake->ticks_sent - sent, 1);
  // The five that rode along are counted, and told when the window closes.
  EXPECT_EQ(server->get_folded_ticks(), 5);
  EXPECT_FALSE(logged("fell behind"));
  // Eleven seconds of even frames take the server past the end of its reporting window. They add
  // no folded ticks, so the warning still speaks of 5.
  for (int i = 0; i < 11 * 60; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(server->get_folded_ticks(), 5);
  EXPECT_TRUE(logged("[WARN] Server fell behind its tick rate: 5 ticks folded into the snapshot of their frame, 0 "
                     "skipped"));
  // Frames at the tick rate that wake a little early or late send a snapshot each.
  const int paced = fake->ticks_sent;
  // Frames of 0.9 and 1.1 ticks alternate. Counting whole ticks strictly could give none in one
  // frame and two in the next; the server has to absorb that jitter and send 20 snapshots for 20
  // frames.
  for (int i = 0; i < 20; ++i) tree.step((i % 2 ? 1.1 : 0.9) / 60.0);
  EXPECT_EQ(fake->ticks_sent - paced, 20);
  EXPECT_EQ(server->get_folded_ticks(), 5);
}

TEST_F(ServerTest, InputIsRateLimitedPerWindow) {
  start();
  join(2);
  game::BaseShip* ship = fake->get_player_ship(2);
  ASSERT_NE(ship, nullptr);
  // 64 inputs are exactly what one window allows, so none is dropped and nothing is logged yet.
  for (int i = 0; i < 64; ++i) server->_handle_player_input(2, {{"thrust", 1.0}});
  EXPECT_EQ(fake->inputs, 64);
  EXPECT_FALSE(logged("Rate limit exceeded"));
  for (int i = 0; i < 5; ++i) server->_handle_player_input(2, {{"thrust", 1.0}});
  EXPECT_EQ(fake->inputs, 64);
  int warnings = 0;
  // Each comparison adds 0 or 1. Five dropped inputs must give a single warning, or a flood of
  // input would flood the log too.
  for (auto& l : lines) warnings += l.find("[WARN] Rate limit exceeded for peer_id=2") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  // 1.1 seconds takes the peer past its window: the number of dropped inputs is reported, and the
  // allowance starts afresh.
  testing_support::step_for(tree, 1.1);
  EXPECT_TRUE(logged("Rate limit exceeded for peer_id=2: 5 inputs dropped"));
  server->_handle_player_input(2, {{"thrust", 1.0}});
  EXPECT_EQ(fake->inputs, 65);
  // Input of a peer that never authenticated goes nowhere.
  server->_handle_player_input(3, {{"thrust", 1.0}});
  EXPECT_EQ(fake->inputs, 65);
}

TEST_F(ServerTest, KillIsScoredAndTheVictimRespawnsAfterTheRespawnTime) {
  // Set before start(), so the server runs with this value from the beginning.
  config->respawn_time = 2.0;
  start();
  join(2);
  join(3);
  testing_support::step_for(tree, 0.1);  // warm-up of zero seconds: the match runs
  auto* mode = server->current_game_mode.get();
  ASSERT_NE(mode, nullptr);
  ASSERT_EQ(mode->current_state, game::BaseGameMode::GameState::PLAYING);
  // The signal carries the killer's id, so firing it on ship 3 with 2 scores a kill for peer 2 and
  // a death for peer 3.
  fake->get_player_ship(3)->ship_destroyed.emit(2);
  EXPECT_TRUE(fake->has("death 3 by 2"));
  EXPECT_EQ(mode->get_player_record(2)->kills, 1);
  EXPECT_EQ(mode->get_player_record(3)->deaths, 1);
  // 1.9 seconds is still inside the two-second wait; the 0.2 that follow go past it.
  testing_support::step_for(tree, 1.9);
  EXPECT_FALSE(fake->has("respawn 3"));
  testing_support::step_for(tree, 0.2);
  EXPECT_TRUE(fake->has("respawn 3"));
}

TEST_F(ServerTest, MatchEndRotatesAndAnOperatorLoadCancelsTheWaitingOne) {
  start();
  join(2);
  // Ends the match that is running. The new game comes only after a pause, so a second call in
  // between has nothing to end and returns false.
  ASSERT_TRUE(server->restart_match());
  EXPECT_FALSE(server->restart_match());  // already ended
  tree.step(1.0 / 60.0);
  // Nobody has scored, so the winner is 0, which is neither of the teams 1 and 2.
  EXPECT_TRUE(logged("Match ended. Winner: Team 0"));
  EXPECT_TRUE(logged("Rotating to: deathmatch on arena_02"));
  // The next map loads five seconds after the match ends; 5.1 goes just past that.
  testing_support::step_for(tree, 5.1);
  EXPECT_EQ(server->get_loaded_map(), "arena_02");
  EXPECT_NE(fake->arena, nullptr);
  EXPECT_EQ(fake->arena->get_name(), "Arena02");
  // The connected player is in the new game with a ship and its state.
  EXPECT_NE(fake->get_player_ship(2), nullptr);
  EXPECT_EQ(server->get_player_record(2)->team, 1);
  EXPECT_EQ(fake->states[2]["map"], "arena_02");

  ASSERT_TRUE(server->restart_match());
  tree.step(1.0 / 60.0);
  // Loads a map while the next rotation is still pending. The 5.5 seconds below outlast the pause,
  // so a rotation left waiting would have replaced arena_01.
  server->admin_change_map("arena_01");
  testing_support::step_for(tree, 5.5);
  EXPECT_EQ(server->get_loaded_map(), "arena_01");
}

TEST_F(ServerTest, MapNamesOutsideTheWhitelistLoadTheFallbackArenaButAreStillReported) {
  start();
  // The name is not used to find a scene, so the fallback arena is loaded, but clients are told
  // the name exactly as it was given.
  server->admin_change_map("../secret");
  EXPECT_EQ(fake->arena->get_name(), "Arena");
  EXPECT_TRUE(fake->has("map_change deathmatch ../secret"));
  for (auto name : {"arena_01", "A-b_9"}) EXPECT_TRUE(DedicatedServer::is_valid_map_name(name)) << name;
  // Refused are the empty name, dots, slashes, spaces and a name of 65 characters; letters of both
  // cases, digits, "-" and "_" pass above.
  for (const std::string& name : {std::string(), std::string("../x"), std::string("a/b"), std::string("a b"),
                                  std::string(65, 'a')})
    EXPECT_FALSE(DedicatedServer::is_valid_map_name(name)) << name;
}

TEST_F(ServerTest, EachModeNamePlaysItsOwnRulesAndUnknownNamesKeepTheGame) {
  start();
  join(2);
  join(3);
  struct Case {
    const char* name;
    const char* rules;
  };
  // The server starts on deathmatch, so that one comes last and each pass is a real change of
  // rules.
  for (const Case& c : {Case{"ctf", "Capture The Flag"}, Case{"turf", "Turf Wars"}, Case{"deathmatch", "Team Deathmatch"}}) {
    SCOPED_TRACE(c.name);
    server->admin_change_mode(c.name);
    // Fetched anew on each pass, because changing the mode replaces the game mode object.
    game::BaseGameMode* mode = server->current_game_mode.get();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->get_mode_name(), c.rules);
    EXPECT_EQ(server->get_loaded_mode(), c.name);
    // Everyone is back in, on balanced teams, and the newcomers' state carries the mode's record.
    EXPECT_EQ(mode->get_player_team(2), 1);
    EXPECT_EQ(mode->get_player_team(3), 2);
    EXPECT_TRUE(fake->states[2]["mode_state"].contains("scores"));
  }
  server->admin_change_mode("ctf");
  auto* ctf = dynamic_cast<game::CTFMode*>(server->current_game_mode.get());
  ASSERT_NE(ctf, nullptr);
  EXPECT_NE(fake->arena->find_child("Flag_Team1", true), nullptr);  // set up in the loaded arena
  tree.step(1.0 / 60.0);
  EXPECT_EQ(ctf->current_state, game::BaseGameMode::GameState::PLAYING);  // a warm-up of none

  // Its record goes to the clients when it changes, and at least once a second.
  fake->mode_states.clear();
  testing_support::step_for(tree, 0.5);
  const auto after_quiet = fake->mode_states.size();
  EXPECT_LE(after_quiet, 1u);
  // Player 3 is on team 2, so this is an opponent taking team 1's flag. The change must reach the
  // clients within 0.15 seconds, sooner than the one-second repeat.
  ctf->take_flag(1, 3);
  testing_support::step_for(tree, 0.15);
  ASSERT_GT(fake->mode_states.size(), after_quiet);
  EXPECT_EQ(fake->mode_states.back()["flags"]["1"]["state"], 1);
  EXPECT_TRUE(logged("Flag taken: team 1 flag by player 3"));
  // Nothing changes in this stretch, so the further state can only be the periodic one.
  testing_support::step_for(tree, 1.1);
  EXPECT_GT(fake->mode_states.size(), after_quiet + 1);

  server->admin_change_mode("race");
  // The same object, not merely the same kind: a mistyped name must not restart the running match.
  EXPECT_EQ(server->current_game_mode.get(), ctf);
  EXPECT_EQ(server->get_loaded_mode(), "ctf");
  EXPECT_TRUE(logged("Unknown game mode: race (known modes: deathmatch, ctf, turf)"));
}

TEST(ServerModeSettings, UnknownModeNamesAreWarnedAboutAndLeftOut) {
  vz::SceneTree tree;
  // Keeps the expected warnings off the console; they are still recorded and counted at the end.
  tree.os().quiet = true;
  game::ServerConfig config;
  config.default_game_mode = "race";
  // The unknown name sits in the middle, which shows that the remaining modes keep their order.
  config.mode_rotation = {"ctf", "race", "turf"};
  game::enforce_known_modes(config, tree.os());
  EXPECT_EQ(config.default_game_mode, "deathmatch");
  EXPECT_EQ(config.mode_rotation, (std::vector<std::string>{"ctf", "turf"}));
  // With nothing valid left, the rotation becomes the full list of known modes, since an empty one
  // would leave nothing to rotate to.
  config.mode_rotation = {"race"};
  game::enforce_known_modes(config, tree.os());
  EXPECT_EQ(config.mode_rotation, (std::vector<std::string>{"deathmatch", "ctf", "turf"}));
  // One warning each for the default mode, the first rotation and the second.
  EXPECT_GE(tree.os().warnings().size(), 3u);
}

TEST_F(ServerTest, BanKeepsThePlayerOutAndStopKicksEveryone) {
  start();
  join(2);
  join(3);
  EXPECT_TRUE(server->admin_ban("Player_2", 1));
  EXPECT_TRUE(fake->has("kick 2 Banned"));
  EXPECT_TRUE(logged("Ban requested for Player_2 (1 hours)"));
  // A name that nobody on the server has gives false, and no one is kicked.
  EXPECT_FALSE(server->admin_kick("nobody"));
  // Peer 2 is already out, so 3 is the one left to be told before the network is closed.
  server->stop_server();
  EXPECT_TRUE(fake->has("kick 3 Server shutting down"));
  EXPECT_TRUE(fake->closed);
  EXPECT_FALSE(server->is_running);
  EXPECT_TRUE(logged("Server stopped"));
}

TEST(ServerRotation, FollowsMapsThenModes) {
  // From the first game (index 0, 0): the order the operator documentation promises.
  const std::vector<std::pair<int, int>> expected = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2},
                                                     {1, 2}, {2, 2}, {0, 0}};
  // Pairs are map index, then mode index. The map advances first, and the mode moves on only when
  // the maps wrap: (2, 0) is followed by (0, 1), and after nine steps the cycle is back at (0, 0).
  std::pair<int, int> at{0, 0};
  for (const auto& e : expected) {
    at = DedicatedServer::next_rotation(at.first, at.second, 3, 3);
    EXPECT_EQ(at, e);
  }
  // With a single map each step wraps at once, so the mode changes every time. Empty lists must
  // stay at (0, 0) and not divide by zero.
  EXPECT_EQ(DedicatedServer::next_rotation(0, 0, 1, 2), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(DedicatedServer::next_rotation(0, 0, 0, 0), (std::pair<int, int>{0, 0}));
}

TEST(ServerShipChoice, OnlyAShipTheAccountServiceSaysThePilotOwnsIsFlown) {
  // Anything doubtful falls back to ship 1. The owned list may hold objects or plain numbers, but
  // ids must be whole numbers: "4", 4.5 and even 4.0 are refused. 4294967300 is 2^32 + 4, which
  // would turn into a valid 4 if it were cut to 32 bits before the range check.
  const std::vector<std::pair<const char*, int>> cases = {
      {R"({"equipped_ship": 4, "ships": [{"ship_id": 1}, {"ship_id": 4}]})", 4},
      {R"({"equipped_ship": 7, "ships": [1, 7]})", 7},
      {R"({"equipped_ship": 6, "ships": [{"ship_id": 1}]})", 1},  // not owned
      {R"({"equipped_ship": 4})", 1},                             // ownership unknown
      {R"({"ships": [{"ship_id": 4}]})", 1},                      // no choice
      {R"({"equipped_ship": 9, "ships": [9]})", 1},               // no such type
      {R"({"equipped_ship": 0, "ships": [0]})", 1},               // the training ship
      {R"({"equipped_ship": "4", "ships": ["4"]})", 1},
      {R"({"equipped_ship": 4.5, "ships": [4.5]})", 1},
      {R"({"equipped_ship": 4, "ships": {"ship_id": 4}})", 1},
      {R"({"equipped_ship": 4, "ships": [{"ship_id": 4.0}]})", 1},
      {R"({"equipped_ship": 4294967300, "ships": [4294967300]})", 1},
      {R"([4])", 1},
  };
  for (const auto& [body, ship] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(DedicatedServer::ship_from_validation(vz::Variant::parse(body)), ship);
  }
}

TEST(ServerApiUrl, KeyGoesOverHttpsOrToThisMachineOnly) {
  // Filled in by the call to tell whether the address is this machine. Plain http is accepted only
  // in that case, and the last check shows that the argument may be left out.
  bool loop = false;
  EXPECT_TRUE(DedicatedServer::is_allowed_api_url("https://accounts.example/api", &loop));
  EXPECT_FALSE(loop);
  EXPECT_TRUE(DedicatedServer::is_allowed_api_url("http://127.0.0.1:9/api", &loop));
  EXPECT_TRUE(loop);
  EXPECT_FALSE(DedicatedServer::is_allowed_api_url("http://accounts.example/api"));
}

}  // namespace
