// The relay and the multiplayer service without a network: where each
// message runs, what is logged of a token, addresses, checks of chat and
// input values, and placing shots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/os/memory_credential_store.h"
#include "scripts/services/api_client.h"
#include "scripts/services/services.h"
#include "tests/multiplayer/mp_fixture.h"
#include "tests/support/temp_dir.h"

using namespace mp_test;
using game::NetworkManager;

namespace {

// Stands in for the dedicated server and keeps each token handed to it, so an empty `auths` shows
// that the relay dropped the answer before it got this far.
struct RecordingServer : vz::Node, game::DedicatedServerHooks {
  RecordingServer() : vz::Node("DedicatedServer") {}
  std::vector<std::pair<int, std::string>> auths;
  void _handle_authenticate(int peer_id, const std::string& token) override { auths.emplace_back(peer_id, token); }
  void _handle_player_input(int, const Variant&) override {}
  std::optional<PeerPlayer> _get_authenticated_player(int) const override { return std::nullopt; }
};

TEST(Relay, TheTokenItselfIsNeverLogged) {
  testing_support::TempUserDir dir;
  {
    // This peer has no APIClient, so there is no token to send and the relay falls back to
    // "anonymous". The inner scope destroys this tree before the second one is built.
    Peer p;
    // The Peer constructor turns printing off; without this the captured text would lack the line
    // looked for.
    p.tree.service<game::RemoteLogger>()->print_lines = true;
    testing::internal::CaptureStdout();
    p.relay->_request_auth();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sending authentication with token: anonymous\n"), std::string::npos) << out;
  }
  std::vector<std::unique_ptr<vz::Node>> extra;
  auto api = std::make_unique<game::APIClient>();
  api->credential_store = std::make_unique<vz::MemoryCredentialStore>();
  api->base_url_override = "http://127.0.0.1:9/api";
  // The store and URL are set before this move. Afterwards `api` is null, and the client is
  // reached through the tree's service lookup.
  extra.push_back(std::move(api));
  Peer p(false, std::move(extra));
  p.tree.service<game::APIClient>()->access_token = "secret-token-123";
  p.tree.service<game::RemoteLogger>()->print_lines = true;
  int asked = 0;
  p.relay->auth_requested.connect([&] { ++asked; });
  testing::internal::CaptureStdout();
  p.relay->_request_auth();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(asked, 1);
  EXPECT_NE(out.find("Sending authentication with token: (has token)\n"), std::string::npos) << out;
  // Searches the whole output, so the token showing up in any other line would fail the test too.
  EXPECT_EQ(out.find("secret-token-123"), std::string::npos);
}

TEST(Relay, MessagesRunOnlyWhereTheyBelong) {
  testing_support::TempUserDir dir;
  // The dedicated server ignores the client-side messages.
  Peer server(true);
  int kicked = 0, states = 0;
  server.relay->kicked.connect([&](const std::string&) { ++kicked; });
  server.relay->game_state_received.connect([&](const Variant&) { ++states; });
  EXPECT_TRUE(server.relay->is_dedicated_server);
  EXPECT_EQ(server.relay->get_name(), "Server");
  server.relay->_notify_kick("x");
  server.relay->_send_game_state(Variant{{"map", "arena_09"}});
  // Neither count can go below zero, so a zero sum proves that both signals stayed silent.
  EXPECT_EQ(kicked + states, 0);
  EXPECT_EQ(server.gm->current_map, "");

  // A client ignores an authentication answer.
  Peer client;
  auto* rec = client.tree.get_root()->add_child(std::make_unique<RecordingServer>());
  // With hooks registered, an empty list can only come from the client's role, not from the lack
  // of a receiver.
  client.relay->dedicated_server = rec;
  client.relay->authenticate(5, "token");
  EXPECT_TRUE(rec->auths.empty());

  // A hosting peer hands answers on, but not an oversize token.
  Peer host(true);
  auto* hooks = host.tree.get_root()->add_child(std::make_unique<RecordingServer>());
  host.net->bind_address = "127.0.0.1";
  ASSERT_EQ(host.net->host_server(0), NetworkManager::OK);
  host.relay->authenticate(7, "anonymous");
  // One byte over the limit, the smallest size that must be refused.
  host.relay->authenticate(7, std::string(game::ServerRpcClient::MAX_TOKEN_BYTES + 1, 't'));
  EXPECT_TRUE(hooks->auths.empty());  // no dedicated server registered yet: dropped
  host.relay->dedicated_server = hooks;
  host.relay->authenticate(7, "anonymous");
  host.relay->authenticate(7, std::string(game::ServerRpcClient::MAX_TOKEN_BYTES + 1, 't'));
  // Of the four calls only the third counts. The first was dropped for good: had it been queued
  // until the hooks were set, the size would be 2.
  ASSERT_EQ(hooks->auths.size(), 1u);
  EXPECT_EQ(hooks->auths[0], std::make_pair(7, std::string("anonymous")));
}

TEST(Network, AddressesChatAndControlValues) {
  // Without the secure flag the address and port are used and the public host is ignored. With it,
  // the public host replaces both; if that is empty, the address stays but port 7778 is left out.
  // An IPv6 address needs brackets to keep its colons apart from the port's.
  EXPECT_EQ(NetworkManager::connection_url("10.0.0.5", 7778, false, "game.example"), "ws://10.0.0.5:7778");
  EXPECT_EQ(NetworkManager::connection_url("::1", 7777, false, ""), "ws://[::1]:7777");
  EXPECT_EQ(NetworkManager::connection_url("10.0.0.5", 7778, true, "play.example:8443"), "wss://play.example:8443/ws");
  EXPECT_EQ(NetworkManager::connection_url("10.0.0.5", 7778, true, ""), "wss://10.0.0.5/ws");

  // Control characters are removed, not replaced. The fourth case holds two two-byte characters:
  // \xc3\xa9 is a letter and stays, while \xc2\x85 is a control character and must go as a whole.
  struct Chat {
    std::string in, out;
  } chats[] = {{"plain", "plain"},
               {"tab\there\r\n", "tabhere"},
               {"bell\x07\x7f", "bell"},
               {"caf\xc3\xa9 \xc2\x85x", "caf\xc3\xa9 x"},
               {std::string(300, 'a'), std::string(256, 'a')}};
  for (auto& c : chats) EXPECT_EQ(NetworkManager::sanitize_chat(c.in), c.out);
  // 256 characters, not bytes, and never half a character.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xc3\xa9";
  // The input is 300 characters of 2 bytes, 600 bytes in all; keeping 256 characters leaves 512
  // bytes. A cut by bytes would leave 256.
  EXPECT_EQ(NetworkManager::sanitize_chat(wide).size(), 512u);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Numbers are limited to -1..1, and anything else becomes 0: "1" and true are not converted. NaN
  // needs its own check, because it compares false with both limits and could slip through a plain
  // clamp.
  struct Control {
    Variant in;
    float out;
  } controls[] = {{0.5, 0.5f}, {3.0, 1.0f}, {-3.0, -1.0f}, {nan, 0.0f}, {"1", 0.0f}, {true, 0.0f}, {Variant(), 0.0f}};
  for (auto& c : controls) EXPECT_FLOAT_EQ(NetworkManager::sanitize_control(c.in), c.out) << c.in.dump();
}

TEST(Network, ShotsArePlacedWithTheShootersLevelAndTeam) {
  testing_support::TempUserDir dir;
  Peer p;
  // Peer registers only the bullet scene. The mine is added here, and the bomb stays unregistered
  // for the shots below.
  p.tree.scenes().add("scenes/projectiles/mine", [] { return std::make_unique<FakeProjectile>(); });
  p.gm->start_game("deathmatch", "arena_01");
  FakeArena* arena = p.arena();
  // Moving the arena off the origin tells global from local placement: a bullet given (15, 0, 5)
  // as its local position would end up at (25, 0, 5).
  arena->position = {10, 0, 0};
  game::BaseShip* owner = p.gm->spawn_player(4, 1, 2, {});
  owner->bullet_level = 3;

  p.net->broadcast_weapon_fire(4, "bullet", {15, 0, 5}, {0, 0, -1});
  p.net->broadcast_weapon_fire(4, "mine", {0, 0, 0}, {0, 0, 1});
  p.net->broadcast_weapon_fire(4, "laser", {0, 0, 0}, {0, 0, 1});  // not a weapon word
  p.net->broadcast_weapon_fire(4, "bomb", {0, 0, 0}, {0, 0, 1});   // no scene
  p.net->broadcast_weapon_fire(4, "bomb", {0, 0, 0}, {0, 0, 1});
  auto shots = projectiles(p.tree);
  // Five calls leave two shots, since "laser" and both bombs place nothing. The indexes below rely
  // on the group listing nodes in the order they were fired.
  ASSERT_EQ(shots.size(), 2u);
  FakeProjectile* bullet = shots[0];
  EXPECT_EQ(bullet->get_parent(), arena);
  EXPECT_EQ(bullet->get_global_position(), glm::vec3(15, 0, 5));
  EXPECT_EQ(bullet->fields["owner_id"], 4);
  EXPECT_EQ(bullet->fields["level"], 3);
  // FakeProjectile refuses "team", so the shooter's team can only be found here.
  EXPECT_EQ(bullet->fields["owner_team"], 2);
  EXPECT_EQ(bullet->fields["direction"], (Variant{{"x", 0.0}, {"y", 0.0}, {"z", -1.0}}));
  // The mine carries no level, although its owner's bullet_level is 3.
  EXPECT_FALSE(shots[1]->fields.contains("level"));
  int notes = 0;
  for (auto& w : p.tree.os().warnings()) notes += w.find("scenes/projectiles/bomb") != std::string::npos;
  EXPECT_EQ(notes, 1);  // said once

  // Without a current arena nothing is placed.
  p.gm->current_arena.reset();
  p.net->broadcast_weapon_fire(4, "bullet", {}, {0, 0, 1});
  // Clearing the reference leaves the earlier arena and its two shots in the tree, so the count
  // stays at 2 instead of dropping to 0 or rising to 3.
  EXPECT_EQ(projectiles(p.tree).size(), 2u);
}

TEST(Network, AMapChangeInGameReloadsTheArena) {
  testing_support::TempUserDir dir;
  Peer p;
  p.tree.scenes().add("scenes/game/arenas/arena_02", [] { return std::make_unique<FakeArena>(); });
  p.gm->start_game("deathmatch", "arena_01");
  // Kept only to compare addresses; it must not be dereferenced after the map change.
  vz::Node* first = p.gm->current_arena.get();
  p.gm->spawn_player(3, 1, 1, {});
  p.relay->_notify_map_change("turf", "arena_02");
  EXPECT_NE(p.gm->current_arena.get(), first);
  EXPECT_EQ(p.gm->current_mode, "turf");
  // Ships of the old arena do not survive the reload.
  EXPECT_EQ(p.gm->get_player(3), nullptr);
  // Both maps build a node named "Arena", so this also shows that the old one no longer answers to
  // that name.
  EXPECT_EQ(p.tree.get_root()->find_child("Arena", false), p.gm->current_arena.get());
  // Outside a game only the names change.
  p.gm->leave_game();
  p.relay->_notify_map_change("ctf", "arena_01");
  // A map change must not start a game by itself.
  EXPECT_EQ(p.gm->current_state, game::GameManager::MENU);
  EXPECT_EQ(p.gm->current_map, "arena_01");
}

TEST(Services, TheRelayIsNamedBeforeTheGameManagerStarts) {
  testing_support::TempUserDir dir;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  vz::SceneTree tree;
  tree.os().quiet = true;
  tree.os().set_feature("debug", true);
  // Builds the program's own set of services, where Peer adds a chosen few by hand.
  game::add_global_services(tree);
  ASSERT_NE(tree.service<NetworkManager>(), nullptr);
  auto* relay = tree.service<game::ServerRpcClient>();
  auto* gm = tree.service<game::GameManager>();
  ASSERT_TRUE(relay && gm);
  // The game manager heard the relay: a full state reaches it.
  relay->_send_game_state(Variant{{"map", "arena_04"}, {"mode", "ctf"}, {"players", Variant::object()}});
  // The whole state is kept as pending and the map name is taken at once, though no game was
  // started here.
  EXPECT_EQ(gm->_pending_game_state["map"], "arena_04");
  EXPECT_EQ(gm->current_map, "arena_04");
}

}  // namespace
