// A peer that breaks the protocol: each bad message is dropped and the server
// goes on serving the honest pilot.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"
#include "tests/multiplayer/mp_fixture.h"
#include "tests/support/temp_dir.h"

using namespace mp_test;

namespace {

// A bare tree that speaks the wire format directly.
struct Attacker {
  vz::SceneTree tree;
  vz::Multiplayer& mp = tree.extension<vz::Multiplayer>();
  std::shared_ptr<vz::WebSocketClientPeer> peer = std::make_shared<vz::WebSocketClientPeer>();
  Attacker() { tree.os().quiet = true; }
  int id() const { return peer->get_unique_id(); }
  void raw(const std::string& frame) {
    peer->put_packet(1, std::make_shared<const std::string>(frame), vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE);
  }
  void call(const std::string& path, const std::string& method, const Variant& args) {
    raw(vz::Multiplayer::encode_call(path, method, args));
  }
};

struct Hostile : ::testing::Test {
  testing_support::TempUserDir dir;
  Peer host{true, host_extras()};
  Peer honest;
  Attacker bad;
  TestHost* server = nullptr;

  void SetUp() override {
    server = host.tree.get_root()->get_node_as<TestHost>("TestHost");
    host.gm->current_arena = host.tree.get_root()->add_child(std::make_unique<FakeArena>(true));
    host.net->bind_address = "127.0.0.1";
    ASSERT_EQ(host.net->host_server(0), game::NetworkManager::OK);
    const std::string url = "ws://127.0.0.1:" + std::to_string(host.net->get_bound_port());
    ASSERT_EQ(honest.net->join_server("127.0.0.1", host.net->get_bound_port()), game::NetworkManager::OK);
    ASSERT_EQ(bad.peer->create_client(url), vz::MultiplayerPeer::OK);
    bad.mp.set_multiplayer_peer(bad.peer);
    ASSERT_TRUE(settle([&] { return server->players.size() == 1 && bad.id() > 1 && server->pending.size() == 1; }));
    honest.gm->enter_galaxy(nullptr);
    // The attacker authenticates like anyone, so it has a ship on the server.
    bad.call("Server", "authenticate", Variant::array({"anonymous"}));
    ASSERT_TRUE(settle([&] { return server->players.size() == 2 && host.gm->get_player(bad.id()); }));
  }
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      host.tree.step(1.0 / 60.0);
      honest.tree.step(1.0 / 60.0);
      bad.tree.step(0.0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void drain() {
    for (int i = 0; i < 30; ++i) settle([] { return true; }), std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The server still answers the honest pilot.
  void expect_still_serving(const std::string& line) {
    std::vector<std::string> got;
    auto c = honest.relay->chat_received.connect([&](const std::string&, const std::string& m) { got.push_back(m); });
    honest.net->send_chat_message(line, game::NetworkManager::PUBLIC);
    EXPECT_TRUE(settle([&] { return !got.empty(); })) << line;
    c.disconnect();
  }
};

TEST_F(Hostile, ServerOnlyCallsAndForgedShotsFromAClientAreDropped) {
  const int honest_id = honest.net->local_peer_id;
  int kicked = 0;
  honest.relay->kicked.connect([&](const std::string&) { ++kicked; });
  const int dropped_before = host.tree.extension<vz::Multiplayer>().get_dropped_count(bad.id());

  // Calls that only the server may make, sent to the server.
  bad.call("Server", "_notify_kick", Variant::array({"you are out"}));
  bad.call("NetworkManager", "broadcast_player_death", Variant::array({honest_id, bad.id()}));
  bad.call("NetworkManager", "sync_game_state", Variant::array({Variant::binary({0x11, 0x01})}));
  // A shot in the honest pilot's name.
  bad.call("NetworkManager", "broadcast_weapon_fire",
           Variant::array({honest_id, "bullet", Variant::array({0, 0, 0}), Variant::array({0, 0, -1})}));
  ASSERT_TRUE(settle([&] {
    return host.tree.extension<vz::Multiplayer>().get_dropped_count(bad.id()) >= dropped_before + 4;
  }));
  drain();
  EXPECT_TRUE(projectiles(host.tree).empty());
  EXPECT_TRUE(projectiles(honest.tree).empty());
  EXPECT_EQ(kicked, 0);
  EXPECT_TRUE(host.gm->get_player(honest_id)->is_alive);
  expect_still_serving("after forged calls");
}

TEST_F(Hostile, InputIsClampedAndBadValuesBecomeZero) {
  game::BaseShip* ship = host.gm->get_player(bad.id());
  ASSERT_TRUE(ship->is_docked);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Variant record;
    float thrust, rotation;
  } cases[] = {
      {Variant{{"seq", 1}, {"thrust", 5.0}, {"rotation", -7.5}}, 1.0f, -1.0f},
      {Variant{{"seq", 2}, {"thrust", nan}, {"rotation", std::numeric_limits<double>::infinity()}}, 0.0f, 0.0f},
      {Variant{{"seq", 3}, {"thrust", "full"}, {"rotation", 0.25}, {"fire_bullet", "yes"}, {"extra", 1}}, 0.0f, 0.25f},
  };
  for (auto& c : cases) {
    std::size_t before = server->inputs[bad.id()].size();
    bad.call("NetworkManager", "send_player_input", Variant::array({c.record}));
    ASSERT_TRUE(settle([&] { return server->inputs[bad.id()].size() > before; }));
    EXPECT_FLOAT_EQ(ship->input_thrust, c.thrust) << c.record.dump();
    EXPECT_FLOAT_EQ(ship->input_rotation, c.rotation) << c.record.dump();
  }
  EXPECT_FALSE(ship->is_docked);  // the first active record launched it
  EXPECT_TRUE(projectiles(host.tree).empty());  // "yes" is not a fire flag
  // Not a dictionary at all: dropped before it reaches the server's check.
  std::size_t before = server->inputs[bad.id()].size();
  bad.call("NetworkManager", "send_player_input", Variant::array({"thrust"}));
  drain();
  EXPECT_EQ(server->inputs[bad.id()].size(), before);
  expect_still_serving("after bad input");
}

TEST_F(Hostile, GarbageAndOversizeFramesAreDroppedAndTheServerServesOn) {
  auto& mp = host.tree.extension<vz::Multiplayer>();
  const int before = mp.get_dropped_count(bad.id());
  bad.raw(std::string("\x93\xff\xfe garbage", 11));
  bad.raw("not msgpack at all");
  bad.raw(vz::Multiplayer::encode_call("Server", "authenticate", Variant::array({std::string(5000, 't')})));
  ASSERT_TRUE(settle([&] { return mp.get_dropped_count(bad.id()) >= before + 2; }));
  drain();
  EXPECT_EQ(server->players.size(), 2u);
  expect_still_serving("after garbage");

  // A frame beyond the client cap ends at the server's door.
  bad.raw(std::string(70 * 1024, 'x'));
  drain();
  expect_still_serving("after an oversize frame");
  EXPECT_EQ(host.net->peer->has_peer(honest.net->local_peer_id), true);
}

// A server's numbers are checked too: finite as a double is not enough when
// the world keeps floats (1.3e161 is infinite there), and nothing past any
// arena is taken.
TEST_F(Hostile, ClientRefusesPlacementsOutOfReach) {
  const int honest_id = honest.net->local_peer_id;
  game::BaseShip* ship = honest.gm->get_player(honest_id);
  ASSERT_TRUE(ship);
  auto& mp = host.tree.extension<vz::Multiplayer>();
  for (double z : {1.3e161, -2.0e6}) {
    SCOPED_TRACE(z);
    mp.rpc(honest_id, "NetworkManager", "broadcast_player_respawn", Variant::array({honest_id, Variant::array({0.0, 0.0, z})}));
    mp.rpc(honest_id, "NetworkManager", "broadcast_weapon_fire",
           Variant::array({honest_id, "bullet", Variant::array({z, 0.0, 0.0}), Variant::array({0, 0, -1})}));
  }
  // A last, sane respawn shows the ones before it were taken and refused.
  mp.rpc(honest_id, "NetworkManager", "broadcast_player_respawn", Variant::array({honest_id, Variant::array({5.0, 0.0, 7.0})}));
  ASSERT_TRUE(settle([&] { return ship->get_global_position().x == 5.0f; }));
  EXPECT_TRUE(projectiles(honest.tree).empty());
  int refused = 0;
  for (const auto& w : honest.tree.os().warnings()) refused += w.find("out of reach") != std::string::npos;
  EXPECT_EQ(refused, 4);
}

}  // namespace
