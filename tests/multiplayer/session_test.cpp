// A host tree and two client trees in one process over real WebSockets on
// 127.0.0.1: the join handshake, input records, snapshots and interpolation,
// shots, deaths, respawns, chat, a kick and a disconnect.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/os/memory_credential_store.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/api_client.h"
#include "tests/multiplayer/mp_fixture.h"
#include "tests/support/temp_dir.h"

using namespace mp_test;

namespace {

std::vector<std::unique_ptr<vz::Node>> api_with_token() {
  std::vector<std::unique_ptr<vz::Node>> v;
  auto api = std::make_unique<game::APIClient>();
  api->credential_store = std::make_unique<vz::MemoryCredentialStore>();
  api->base_url_override = "http://127.0.0.1:9/api";
  v.push_back(std::move(api));
  return v;
}

struct Session : ::testing::Test {
  testing_support::TempUserDir dir;
  Peer host{true, host_extras()};
  Peer a;
  Peer b{false, api_with_token()};
  TestHost* server = nullptr;
  int port = 0;
  std::vector<int> a_auth_requests, b_auth_requests;

  void SetUp() override {
    server = host.tree.get_root()->get_node_as<TestHost>("TestHost");
    host.arena_docks = true;
    // The server's arena is its current arena; it loads it itself.
    host.gm->current_arena = host.tree.get_root()->add_child(std::make_unique<FakeArena>(true));
    host.net->bind_address = "127.0.0.1";
    ASSERT_EQ(host.net->host_server(0), game::NetworkManager::OK);
    port = host.net->get_bound_port();
    ASSERT_GT(port, 0);
    b.tree.service<game::APIClient>()->access_token = "token-of-b";
    a.relay->auth_requested.connect([this] { a_auth_requests.push_back(1); });
    b.relay->auth_requested.connect([this] { b_auth_requests.push_back(1); });
  }

  // Joins a client and enters its game once the full state is in.
  void join(Peer& c) {
    bool got_state = false;
    auto conn = c.relay->game_state_received.connect([&](const Variant&) { got_state = true; });
    ASSERT_EQ(c.net->join_server("127.0.0.1", port), game::NetworkManager::OK);
    EXPECT_FALSE(c.net->is_connected());
    ASSERT_TRUE(settle([&] { return got_state; }));
    conn.disconnect();
    c.gm->enter_galaxy(nullptr);
    step_all(1.0 / 60.0);
    step_all(1.0 / 60.0);
  }
  void join_both() {
    join(a);
    join(b);
    ASSERT_TRUE(settle([&] { return a.gm->get_player(b.net->local_peer_id) != nullptr; }));
  }
  bool settle(const std::function<bool()>& done, double frame = 0.0) { return pump(done, frame, host, a, b); }
  // Gives late messages a chance to arrive (for checks that something did not).
  void drain() {
    for (int i = 0; i < 30; ++i) {
      step_all(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void step_all(double dt) {
    host.tree.step(dt);
    a.tree.step(dt);
    b.tree.step(dt);
  }
  int id_a() const { return a.net->local_peer_id; }
  int id_b() const { return b.net->local_peer_id; }
};

TEST_F(Session, HandshakeAuthenticatesSpawnsAndAnnouncesEachPilot) {
  std::vector<std::pair<int, std::string>> joined_on_a;
  a.relay->player_joined.connect([&](int id, const std::string& name, int) { joined_on_a.emplace_back(id, name); });
  server->ships_by_token["token-of-b"] = 3;
  join_both();

  // Each client was asked once and answered with its token, or "anonymous" without one.
  EXPECT_EQ(a_auth_requests.size(), 1u);
  EXPECT_EQ(b_auth_requests.size(), 1u);
  EXPECT_EQ(server->players.at(id_a()).token, "anonymous");
  EXPECT_EQ(server->players.at(id_b()).token, "token-of-b");

  // Every peer holds a ship for each pilot; the local one is the pilot's own.
  EXPECT_EQ(a.gm->local_player_id, id_a());
  EXPECT_EQ(b.gm->local_player_id, id_b());
  for (Peer* p : {&host, &a, &b}) {
    ASSERT_NE(p->gm->get_player(id_a()), nullptr);
    ASSERT_NE(p->gm->get_player(id_b()), nullptr);
  }
  // B's account flies a Spider: on the server, on B, and on A, which heard
  // of the ship before the join.
  for (Peer* p : {&host, &a, &b}) {
    EXPECT_EQ(p->gm->get_player(id_b())->ship_id, 3);
    EXPECT_EQ(p->gm->get_player(id_a())->ship_id, 1);
  }
  EXPECT_EQ(a.gm->player_data.at(id_b())["ship"], 3);
  EXPECT_TRUE(a.gm->get_player(id_a())->is_local_player);
  EXPECT_FALSE(a.gm->get_player(id_b())->is_local_player);
  EXPECT_EQ(a.arena()->local, a.gm->get_player(id_a()));
  EXPECT_EQ(b.arena()->local, b.gm->get_player(id_b()));
  // The server's copies wait docked; the clients' arena placed them free.
  EXPECT_TRUE(host.gm->get_player(id_a())->is_docked);
  EXPECT_FALSE(a.gm->get_player(id_a())->is_docked);
  // The later joiner was announced to the one already playing, with its record.
  ASSERT_FALSE(joined_on_a.empty());
  EXPECT_EQ(joined_on_a.back(), std::make_pair(id_b(), "Player_" + std::to_string(id_b())));
  EXPECT_EQ(a.gm->player_data.at(id_b())["username"], "Player_" + std::to_string(id_b()));
  EXPECT_EQ(a.gm->player_data.at(id_b())["team"], 2);
  EXPECT_EQ(b.gm->player_data.at(id_a())["team"], 1);
  EXPECT_EQ(a.gm->current_map, "arena_01");
}

TEST_F(Session, InputRecordsArriveInSequenceAndTheFirstActiveOneLaunchesTheServerCopy) {
  join_both();
  for (int i = 0; i < 20; ++i) step_all(1.0 / 60.0);
  ASSERT_TRUE(settle([&] { return server->inputs[id_a()].size() >= 10; }));
  const auto& recs = server->inputs[id_a()];
  for (std::size_t i = 1; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i]["seq"].get<int>(), recs[i - 1]["seq"].get<int>() + 1);
    EXPECT_GE(recs[i]["time"].get<long long>(), recs[i - 1]["time"].get<long long>());
  }
  EXPECT_EQ(recs.front()["thrust"], 0.0);
  EXPECT_EQ(recs.front()["fire_bullet"], false);
  game::BaseShip* copy = host.gm->get_player(id_a());
  EXPECT_TRUE(copy->is_docked);  // idle records leave it at its station

  // Thrust from the pilot: the server's copy launches and takes the control.
  game::BaseShip* mine = a.gm->get_local_player();
  auto seen = recs.size();
  ASSERT_TRUE(settle([&] {
    mine->input_thrust = 1.0f;  // the local input step would overwrite it; stand in for the pilot
    mine->is_local_player = false;
    return server->inputs[id_a()].size() > seen + 2 && !copy->is_docked;
  }, 1.0 / 60.0));
  EXPECT_FLOAT_EQ(copy->input_thrust, 1.0f);
  EXPECT_TRUE(copy->is_initialized);
}

TEST_F(Session, SnapshotsAreBufferedAndRemoteShipsFollowOneTenthOfASecondBehind) {
  join_both();
  game::BaseShip* b_on_host = host.gm->get_player(id_b());
  game::BaseShip* b_on_a = a.gm->get_player(id_b());
  game::BaseShip* a_on_a = a.gm->get_local_player();
  ASSERT_TRUE(b_on_host && b_on_a && a_on_a);
  const glm::vec3 a_before = a_on_a->get_global_position();

  int received = 0;
  a.net->game_state_received.connect([&](const Variant&) { ++received; });
  auto send = [&](float x, float rot) {
    b_on_host->set_global_position({x, 0.0f, 10.0f});
    b_on_host->physics->rotation_angle = rot;
    // The local ship's record is a little off, as lag makes it: it is not moved.
    host.gm->get_player(id_a())->set_global_position(a_before + glm::vec3(10.0f, 0.0f, 0.0f));
    int want = received + 1;
    host.net->server_tick();
    ASSERT_TRUE(pump([&] { return received >= want; }, 0.0, host, a));
  };
  a.net->state_buffer.clear();
  send(0.0f, 3.0f);
  a.tree.step(0.1);
  send(100.0f, static_cast<float>(2.0 * M_PI - 3.0));  // -3.0 rad
  ASSERT_EQ(a.net->state_buffer.size(), 2u);
  const auto& first = a.net->state_buffer[0];
  EXPECT_NEAR(first["players"][std::to_string(id_b())]["x"].get<double>(), 0.0, 1e-3);
  EXPECT_NEAR(a.net->state_buffer[1]["client_receive_time"].get<double>() - first["client_receive_time"].get<double>(),
              0.1, 1e-9);
  // Halfway between the two arrivals (render time = now - 0.1).
  a.tree.step(0.05);
  EXPECT_NEAR(b_on_a->get_global_position().x, 50.0f, 0.01f);
  EXPECT_NEAR(b_on_a->get_global_position().z, 10.0f, 0.01f);
  EXPECT_NEAR(b_on_a->physics->rotation_angle, M_PI, 1e-3);  // through pi, not through 0
  EXPECT_EQ(a_on_a->get_global_position(), a_before);

  // The buffer keeps the last 30.
  for (int i = 0; i < 31; ++i) {
    host.gm->match_time = i;
    send(static_cast<float>(i), 0.0f);
  }
  ASSERT_EQ(a.net->state_buffer.size(), 30u);
  EXPECT_EQ(a.net->state_buffer.front()["match_time"].get<double>(), 1.0);
  EXPECT_EQ(a.net->state_buffer.back()["match_time"].get<double>(), 30.0);
}

TEST_F(Session, APilotsOwnShipAndTheOtherClientsCopyAgreeWithTheServer) {
  b.arena_docks = true;
  join_both();
  // Each peer placed the ship itself: the server's copy waits docked at the
  // server's station, the pilot's own is 100 units away at its arena's point.
  game::BaseShip* on_host = host.gm->get_player(id_a());
  game::BaseShip* own = a.gm->get_local_player();
  game::BaseShip* on_b = b.gm->get_player(id_a());
  ASSERT_TRUE(on_host && own && on_b);
  ASSERT_GT(glm::length(own->get_global_position() - on_host->get_global_position()), 50.0f);
  own->is_local_player = false;  // the local input step would overwrite the thrust; stand in for the pilot

  // The pilot flies for two seconds, then coasts; the server ticks every frame.
  const double frame = 1.0 / 60.0;
  for (int i = 0; i < 150; ++i) {
    own->input_thrust = i < 120 ? 1.0f : 0.0f;
    step_all(frame);
    host.net->server_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain();
  EXPECT_FALSE(on_host->is_docked);
  EXPECT_GT(glm::length(on_host->get_global_position()), 20.0f) << "the server's copy flew";
  // The pilot's own ship, the server's copy and the other client's copy are
  // in one place, up to the launch push, the lag of a few frames and the 0.1 s
  // interpolation.
  const float speed = on_host->physics->get_speed();
  const glm::vec3 truth = on_host->get_global_position();
  EXPECT_LT(glm::length(own->get_global_position() - truth), 10.0f + speed * 0.15f);
  EXPECT_LT(glm::length(on_b->get_global_position() - truth), 10.0f + speed * 0.25f);

  // Hits the server counted reach the pilot's own energy; a small gap, what
  // the pilot's own shots and recharge explain, is left alone.
  on_host->_undock_grace_timer = 0.0f;
  own->_undock_grace_timer = 0.0f;
  own->energy->set_invulnerable(false);
  const float full = own->energy->current_energy;
  std::vector<float> seen;
  own->energy_changed.connect([&](float e, float) { seen.push_back(e); });
  struct Step {
    float server_energy, own_after;
  };
  for (const Step& st : {Step{full - 30.0f, full}, Step{full - 400.0f, full - 400.0f}, Step{full - 360.0f, full - 400.0f},
                         Step{full - 100.0f, full - 100.0f}}) {
    SCOPED_TRACE(st.server_energy);
    on_host->energy->current_energy = st.server_energy;
    for (int i = 0; i < 3; ++i) {
      host.net->server_tick();
      drain();
    }
    EXPECT_NEAR(own->energy->current_energy, st.own_after, 1.0f);
  }
  EXPECT_FALSE(seen.empty()) << "the HUD hears the change";
  EXPECT_TRUE(own->is_alive);

  // A docked pilot keeps its slot whatever the server's copy says.
  game::BaseShip* b_own = b.gm->get_local_player();
  ASSERT_TRUE(b_own->is_docked);
  const glm::vec3 slot = b_own->get_global_position();
  host.gm->get_player(id_b())->set_global_position(slot + glm::vec3(500.0f, 0.0f, 0.0f));
  for (int i = 0; i < 5; ++i) {
    host.net->server_tick();
    drain();
  }
  EXPECT_EQ(b_own->get_global_position(), slot);
}

TEST_F(Session, AShotADeathAndARespawnReachEveryClient) {
  join_both();
  std::vector<std::pair<int, int>> died_a, died_b;
  a.gm->player_died.connect([&](int v, int k) { died_a.emplace_back(v, k); });
  b.gm->player_died.connect([&](int v, int k) { died_b.emplace_back(v, k); });

  // A's pilot fires: the press rides the next input record; the server's copy
  // fires, places the shot and resends it to everyone but the shooter.
  game::BaseShip* mine = a.gm->get_local_player();
  mine->input_fire_bullet = true;
  ASSERT_TRUE(settle([&] { return projectiles(b.tree).size() == 1 && projectiles(host.tree).size() == 1; }, 1.0 / 60.0));
  drain();
  EXPECT_EQ(projectiles(a.tree).size(), 0u);  // not echoed to the shooter
  EXPECT_EQ(projectiles(b.tree).size(), 1u);  // once
  FakeProjectile* shot = projectiles(b.tree).front();
  EXPECT_EQ(shot->fields["owner_id"], id_a());
  EXPECT_EQ(shot->fields["level"], 1);
  EXPECT_EQ(shot->fields["owner_team"], 1);
  EXPECT_TRUE(shot->fields.contains("direction"));
  EXPECT_EQ(shot->get_parent(), b.gm->current_arena.get());

  // A shot of a ship of the server's own (a computer pilot) reaches every client once.
  host.net->broadcast_weapon_fire(-2, "bullet", {0, 0, 0}, {0, 0, 1});
  host.net->broadcast_weapon_fire(-2, "laser", {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(settle([&] { return projectiles(a.tree).size() == 1 && projectiles(b.tree).size() == 2; }));
  drain();
  EXPECT_EQ(projectiles(a.tree).size(), 1u);
  EXPECT_EQ(projectiles(b.tree).size(), 2u);

  // A client's own copy dying is not a second report of the death.
  a.gm->get_player(id_b())->ship_destroyed.emit(id_a());
  EXPECT_TRUE(died_a.empty());
  // The server reports B's death and, later, its respawn.
  host.net->broadcast_player_death(id_b(), id_a());
  ASSERT_TRUE(settle([&] { return !died_a.empty() && !died_b.empty(); }));
  EXPECT_EQ(died_a.front(), std::make_pair(id_b(), id_a()));
  EXPECT_EQ(died_b.front(), std::make_pair(id_b(), id_a()));
  EXPECT_EQ(a.gm->player_data.at(id_a())["kills"], 1);
  EXPECT_EQ(a.gm->player_data.at(id_b())["deaths"], 1);
  // A server's match goes on after a death: the server respawns the pilot.
  EXPECT_FALSE(b.gm->is_death_sequence_running());
  EXPECT_FALSE(a.gm->is_death_sequence_running());

  host.net->broadcast_player_respawn(id_b(), {30.0f, 0.0f, -40.0f});
  game::BaseShip* b_on_a = a.gm->get_player(id_b());
  ASSERT_TRUE(settle([&] { return b_on_a->get_global_position() == glm::vec3(30.0f, 0.0f, -40.0f); }));
  ASSERT_TRUE(settle([&] {
    game::BaseShip* own = b.gm->get_player(id_b());
    return own && own->get_global_position() == glm::vec3(30.0f, 0.0f, -40.0f);
  }));
}

// A game a server runs is a match on its clients, with the server's clock and
// scores; only the server ends it. Leaving brings exploration back.
TEST_F(Session, AServersGameIsAMatchOnTheServersClock) {
  join(a);
  EXPECT_TRUE(a.gm->is_server_match());
  EXPECT_FALSE(a.gm->is_exploration_mode());
  host.relay->send_mode_state({{"scores", {{"1", 3}, {"2", 5}}}, {"time_remaining", 123.0}, {"state", 2}});
  ASSERT_TRUE(settle([&] { return a.gm->team_scores[2] == 5; }));
  EXPECT_EQ(a.gm->team_scores[1], 3);
  EXPECT_NEAR(a.gm->match_duration - a.gm->match_time, 123.0, 0.5);
  // Far past the local match length: no end, and no report, from the client.
  a.tree.step(4000.0);
  EXPECT_EQ(a.gm->current_state, game::GameManager::PLAYING);
  a.gm->leave_game();
  EXPECT_FALSE(a.gm->is_server_match());
  EXPECT_TRUE(a.gm->is_exploration_mode());
}

TEST_F(Session, ChatIsCheckedAndRoutedByChannel) {
  join_both();
  std::vector<std::pair<std::string, std::string>> on_a, on_b;
  a.relay->chat_received.connect([&](const std::string& s, const std::string& m) { on_a.emplace_back(s, m); });
  b.relay->chat_received.connect([&](const std::string& s, const std::string& m) { on_b.emplace_back(s, m); });
  std::vector<std::tuple<int, std::string, int>> on_host;
  host.net->chat_message_received.connect(
      [&](int id, const std::string& m, int ch) { on_host.emplace_back(id, m, ch); });
  const std::string name_a = "Player_" + std::to_string(id_a());

  a.net->send_chat_message("hello\x01 there\n", game::NetworkManager::PUBLIC);
  ASSERT_TRUE(settle([&] { return on_a.size() == 1 && on_b.size() == 1; }));
  EXPECT_EQ(on_b[0], std::make_pair(name_a, std::string("hello there")));
  EXPECT_EQ(std::get<0>(on_host[0]), id_a());

  // TEAM reaches the writer's team only (A is alone on team 1); CLAN reaches no client.
  a.net->send_chat_message("team line", game::NetworkManager::TEAM);
  b.net->send_clan_chat("clan line");
  a.net->send_chat_message(std::string(1000, 'x'), game::NetworkManager::PUBLIC);
  ASSERT_TRUE(settle([&] { return on_host.size() == 4 && on_b.size() == 2; }));
  drain();
  EXPECT_EQ(on_a.size(), 3u);
  EXPECT_EQ(on_a[1].second, "team line");
  ASSERT_EQ(on_b.size(), 2u);
  EXPECT_EQ(on_b[1].second.size(), game::NetworkManager::MAX_CHAT_LENGTH);
  int clan_lines = 0;
  for (auto& [id, m, ch] : on_host) clan_lines += ch == game::NetworkManager::CLAN && id == id_b() && m == "clan line";
  EXPECT_EQ(clan_lines, 1);
}

TEST_F(Session, AKickShowsTheReasonThenTheMenuAndTheOthersForgetThePilot) {
  join_both();
  std::string reason;
  b.relay->kicked.connect([&](const std::string& r) { reason = r; });
  int kicked_id = id_b();
  host.relay->send_kick(kicked_id, "Banned");
  ASSERT_TRUE(settle([&] { return !reason.empty(); }));
  EXPECT_EQ(reason, "Banned");
  EXPECT_FALSE(b.net->is_connected());
  EXPECT_NE(b.tree.get_root()->find_child("KickOverlay", false), nullptr);
  // The server drops the link; the others forget the pilot.
  host.net->peer->disconnect_peer(kicked_id);
  ASSERT_TRUE(settle([&] { return !a.gm->get_player(kicked_id) && !host.gm->get_player(kicked_id); }));
  EXPECT_FALSE(a.gm->player_data.count(kicked_id));
  // After the notice B is back at the menu (no menu scene here: disconnected).
  testing_support::step_for(b.tree, game::GameManager::KICK_NOTICE_TIME + 0.1);
  EXPECT_EQ(b.gm->current_state, game::GameManager::DISCONNECTED);
  EXPECT_EQ(b.gm->current_arena.get(), nullptr);
  EXPECT_EQ(b.tree.get_root()->find_child("KickOverlay", false), nullptr);

}

TEST_F(Session, ADisconnectRemovesThePilotEverywhere) {
  join_both();
  const int gone = id_a();
  ASSERT_NE(b.gm->get_player(gone), nullptr);
  int disconnected = 0;
  a.net->disconnected_from_server.connect([&] { ++disconnected; });
  a.net->disconnect_from_server();
  EXPECT_EQ(disconnected, 1);
  EXPECT_FALSE(a.net->is_connected());
  EXPECT_EQ(a.net->get_ping(), 0);
  EXPECT_TRUE(a.net->connected_players.empty());
  ASSERT_TRUE(settle([&] { return !host.gm->get_player(gone) && !b.gm->get_player(gone); }));
  EXPECT_FALSE(server->players.count(gone));
  EXPECT_FALSE(b.gm->player_data.count(gone));
  EXPECT_NE(b.gm->get_player(id_b()), nullptr);
}

TEST_F(Session, PingIsMeasuredAfterConfirmationAndARejoinIsConfirmedOnce) {
  EXPECT_EQ(a.net->get_ping(), 0);
  int confirmed = 0;
  a.net->connected_to_server.connect([&] { ++confirmed; });
  join(a);
  EXPECT_EQ(confirmed, 1);
  // Measurements come every half second while connected.
  ASSERT_TRUE(pump([&] { return a.net->peer->get_peer_rtt_ms(1) >= 0; }, 0.0, host, a));
  a.tree.step(game::NetworkManager::PING_UPDATE_INTERVAL);
  EXPECT_EQ(a.net->get_ping(), a.net->peer->get_peer_rtt_ms(1));
  // Joining again replaces the link: not connected until the new one is confirmed.
  ASSERT_EQ(a.net->join_server("127.0.0.1", port), game::NetworkManager::OK);
  EXPECT_FALSE(a.net->is_connected());
  ASSERT_TRUE(pump([&] { return a.net->is_connected(); }, 0.0, host, a));
  EXPECT_EQ(confirmed, 2);
  EXPECT_EQ(a.gm->local_player_id, a.net->local_peer_id);  // renewed with the connection
}

}  // namespace
