#include <gtest/gtest.h>

#include "scripts/services/galaxy_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_joiner.h"
#include "tests/account/account_fixture.h"
#include "tests/support/process.h"

#include <csignal>

#ifdef VIRIVEZIR_DEV_ACCOUNTS_EXE

using namespace account_test;

namespace {

struct RecordingJoiner : vz::Node, game::ServerJoiner {
  RecordingJoiner() : vz::Node("NetworkManager") {}
  std::vector<std::pair<std::string, int>> joins;
  int join_server(const std::string& host, int port) override {
    joins.emplace_back(host, port);
    return 0;
  }
  bool is_connected() const override { return !joins.empty(); }
  void disconnect_from_server() override {}
};

// The development service end to end: a developer registers, logs in, lists
// the game servers, creates a galaxy and joins the local server through it.
TEST_F(AccountFixture, DevelopmentServiceServesAFullSession) {
  testing_support::ChildProcess svc({VIRIVEZIR_DEV_ACCOUNTS_EXE, "--port=0", "--game-port=7777"});
  ASSERT_TRUE(svc.wait_for_output("/api (game server"));
  std::string out = svc.output();
  auto at = out.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos);
  int port = std::stoi(out.substr(at + 17));

  auto c = std::make_unique<game::APIClient>();
  c->base_url_override = "http://127.0.0.1:" + std::to_string(port) + "/api";
  c->credential_store = std::make_unique<vz::MemoryCredentialStore>();
  api = tree.get_root()->add_child(std::move(c));
  auto* pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
  auto* net = tree.get_root()->add_child(std::make_unique<RecordingJoiner>());
  auto* gm = tree.get_root()->add_child(std::make_unique<game::GalaxyManager>());
  ClientEvents ev(*api);

  api->register_account("nova", "nova@example.org", "secret-pw");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 1; }));
  ASSERT_EQ(ev.registration_ok.size(), 1u) << (ev.registration_failed.empty() ? "" : ev.registration_failed[0]);
  api->logout();
  EXPECT_FALSE(api->is_logged_in());
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 2; }));

  api->login("nova", "wrong");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 3; }));
  EXPECT_EQ(ev.login_failed, (std::vector<std::string>{"Invalid username or password"}));
  api->login("nova@example.org", "secret-pw");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 4; }));
  ASSERT_EQ(ev.login_ok.size(), 1u);
  EXPECT_EQ(pd->username, "nova");
  EXPECT_TRUE(api->is_logged_in());

  std::string old_access = api->access_token;
  api->refresh_access_token();
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 5; }));
  EXPECT_NE(api->access_token, old_access);
  api->get_me();
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 6; }));
  EXPECT_EQ(api->user_data["username"], "nova");

  api->get_servers();
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 7; }));
  json servers = std::get<2>(ev.completed.back())["data"]["servers"];
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["host"], "127.0.0.1");
  EXPECT_EQ(servers[0]["port"], 7777);

  // A galaxy of our own, listed and joined through the service's address.
  auto* holder = tree.get_root()->add_child(std::make_unique<vz::Node>("Holder"));
  bool joined = false, done = false;
  holder->run([](game::GalaxyManager* g, bool* j, bool* d) -> vz::Task<> {
    auto r = co_await g->create_galaxy_with_error("Dev Galaxy", "local", true, game::GalaxyData::CUSTOM);
    co_await g->refresh_galaxy_list();
    if (r.galaxy) *j = co_await g->join_galaxy(r.galaxy->galaxy_id);
    *d = true;
  }(gm, &joined, &done));
  ASSERT_TRUE(pump([&] { return done; }));
  EXPECT_TRUE(joined);
  EXPECT_EQ(gm->get_galaxy_list().size(), 3u);
  ASSERT_EQ(net->joins.size(), 1u);
  EXPECT_EQ(net->joins[0], std::make_pair(std::string("127.0.0.1"), 7777));
  svc.signal(SIGTERM);
  EXPECT_EQ(svc.wait(), 0);
}

}  // namespace

#endif
