/*
 * Checks the galaxy records, the parsing of server addresses, and how GalaxyManager lists,
 * creates, joins, leaves and enters galaxies against scripted service replies. GalaxyFixture puts
 * the manager and a FakeNetwork under one scene root. A join is a coroutine that run() advances
 * frame by frame, while FakeNetwork confirms the connection from its own frame processing. Reasons
 * for failed joins collect in failures in the order they were reported. start() must come before
 * gm, net or pd is used, and a galaxy must have been listed or created before it can be joined.
 */
#include <gtest/gtest.h>

#include "engine/net/sha256.h"
#include "scripts/services/galaxy_entry.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_joiner.h"
#include "tests/account/account_fixture.h"

using namespace account_test;
using game::GalaxyData;
using game::GalaxyManager;

namespace {

// The multiplayer service as the galaxy service sees it: records joins and
// confirms a connection after a set number of frames (never when negative).
struct FakeNetwork : vz::Node, game::ServerJoiner {
  FakeNetwork() : vz::Node("NetworkManager") {}
  std::vector<std::pair<std::string, int>> joins;
  // Returned from every join; the tests use a non-zero value for a join that is refused at once.
  int join_result = 0;
  int confirm_after_frames = 1;
  // -1 until the first join, so that no connection is confirmed before one was asked for.
  int frames_since_join = -1;
  bool connected = false;
  int disconnects = 0;

  int join_server(const std::string& host, int port) override {
    joins.emplace_back(host, port);
    // Each join drops the earlier confirmation and starts the count again, so a second join cannot
    // pass on the strength of the first.
    connected = false;
    frames_since_join = 0;
    return join_result;
  }
  bool is_connected() const override { return connected; }
  void disconnect_from_server() override {
    ++disconnects;
    connected = false;
  }
  void _process(double) override {
    if (frames_since_join < 0 || connected) return;
    // The count goes up before the comparison: with 1 the first processed frame after the join
    // confirms, with 95 the ninety-fifth. A negative setting stops the test before the count
    // changes.
    if (confirm_after_frames >= 0 && ++frames_since_join >= confirm_after_frames) {
      // Set before the signal goes out, so a listener that asks is_connected already gets true.
      connected = true;
      connected_to_server.emit();
    }
  }
};

// Not added by start(), so that a test can also check the manager without a game manager in the
// tree. A null galaxy is recorded as none instead of being dereferenced.
struct FakeGameManager : vz::Node, game::GalaxyEntry {
  FakeGameManager() : vz::Node("GameManager") {}
  std::vector<std::string> entered;
  void enter_galaxy(std::shared_ptr<GalaxyData> g) override { entered.push_back(g ? g->galaxy_name : "none"); }
};

struct GalaxyFixture : AccountFixture {
  GalaxyManager* gm = nullptr;
  FakeNetwork* net = nullptr;
  game::PlayerData* pd = nullptr;
  std::vector<std::string> failures;

  void start(bool debug = true, bool logged_in = true) {
    // The build features are set before the nodes are made. They are opposites, since the
    // addresses of official galaxies depend on the kind of build.
    tree.os().set_feature("debug", debug);
    tree.os().set_feature("release", !debug);
    make_client([&](vz::MemoryCredentialStore& s) {
      // Without a stored token the client counts as logged out.
      if (logged_in) s.store("access_token", "A1");
    });
    net = tree.get_root()->add_child(std::make_unique<FakeNetwork>());
    pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
    gm = tree.get_root()->add_child(std::make_unique<GalaxyManager>());
    // Connected as soon as the manager is in the tree, so failures holds every reason reported
    // during a test.
    gm->connection_failed.connect([this](std::string r) { failures.push_back(r); });
  }

  // Runs an awaitable to its end; frames of 0.1 s, with a little real time
  // for the sockets.
  template <class T>
  T run(vz::Task<T> task, int max_frames = 400) {
    auto* holder = tree.get_root()->add_child(std::make_unique<vz::Node>("Holder"));
    // The result is shared between this function and the coroutine. If the frame limit ends the
    // wait first, the coroutine still has a valid place to write to.
    auto out = std::make_shared<std::optional<T>>();
    holder->run([](vz::Task<T> t, std::shared_ptr<std::optional<T>> o) -> vz::Task<> { *o = co_await t; }(
        std::move(task), out));
    // 400 frames of 0.1 s are 40 seconds of game time but take little real time. The loop ends as
    // soon as a result is there.
    for (int i = 0; i < max_frames && !out->has_value(); ++i) {
      tree.step(0.1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    holder->queue_free();
    // A step of no length lets the queued removal happen without moving game time on.
    tree.step(0.0);
    EXPECT_TRUE(out->has_value());
    // A task that did not finish has already failed the check above; the default value lets the
    // test go on to its next checks without reading an empty optional.
    return out->value_or(T{});
  }
  // Same pattern as run(), but the task returns no value, so a flag marks its end.
  void refresh() {
    auto* holder = tree.get_root()->add_child(std::make_unique<vz::Node>("Holder"));
    bool done = false;
    holder->run([](GalaxyManager* g, bool* d) -> vz::Task<> {
      co_await g->refresh_galaxy_list();
      *d = true;
    }(gm, &done));
    pump([&] { return done; });
    holder->queue_free();
    tree.step(0.0);
  }
};

TEST(GalaxyDataRecord, OfficialRecordsAndTheDictionaryForm) {
  auto c = GalaxyData::create_central();
  EXPECT_EQ(c->galaxy_id, "virivezir_central");
  EXPECT_EQ(c->max_players, 64);
  EXPECT_TRUE(c->is_official);
  auto p = GalaxyData::create_practice();
  EXPECT_EQ(p->galaxy_name, "Practice Zone");
  EXPECT_EQ(p->get_type_name(), "Practice");
  EXPECT_FALSE(p->friendly_fire);
  EXPECT_DOUBLE_EQ(p->energy_regen_multiplier, 3.0);

  // An empty object gives a complete record, so a listing entry may leave out any of these fields.
  auto e = GalaxyData::from_dict(json::object());
  EXPECT_EQ(e->galaxy_name, "Unknown Galaxy");
  EXPECT_EQ(e->owner_name, "Unknown");
  EXPECT_EQ(e->max_players, 32);
  EXPECT_TRUE(e->is_public);
  EXPECT_FALSE(e->is_official);
  EXPECT_EQ(e->galaxy_type, GalaxyData::STANDARD);

  GalaxyData g;
  g.password_hash = vz::sha256_hex("pw");
  g.current_players = 3;
  json d = g.to_dict();
  // The hash is left out of the dictionary form, and this is the form that creation sends. A
  // record read back from it therefore has no password.
  EXPECT_EQ(d.size(), 12u);
  EXPECT_FALSE(d.contains("password_hash"));
  EXPECT_EQ(GalaxyData::from_dict(d)->to_dict(), d);
  EXPECT_EQ(g.get_player_count_text(), "3/32");
  // The type is a plain number, so a value outside the known ones can occur and needs a name too.
  g.galaxy_type = 9;
  EXPECT_EQ(g.get_type_name(), "Unknown");
  // Mistyped values fall back to their defaults.
  auto bad = GalaxyData::from_dict(json{{"max_players", "many"}, {"galaxy_name", 5}, {"is_public", "no"}});
  EXPECT_EQ(bad->max_players, 32);
  EXPECT_EQ(bad->galaxy_name, "Unknown Galaxy");
  EXPECT_TRUE(bad->is_public);
}

TEST(GalaxyAddress, ParsingRefusesHostileHostsAndBadPorts) {
  struct Case {
    std::string in;
    bool ok;
    std::string host;
    int port;
  };
  // A missing port becomes 7777, but a port that is present and wrong is refused, not replaced.
  // Several colons without brackets are read as a bare IPv6 host, so ::1 is a host with the
  // default port; giving a port with such a host needs the brackets, and an unclosed bracket is
  // refused. Slashes, at signs, spaces and line breaks in a host are refused as well.
  std::vector<Case> cases = {
      {"127.0.0.1:7777", true, "127.0.0.1", 7777}, {"game.example.org", true, "game.example.org", 7777},
      {"[::1]:7790", true, "::1", 7790},           {"[::1]", true, "::1", 7777},
      {"::1", true, "::1", 7777},                  {"host:abc", false, "", 0},
      {"host:0", false, "", 0},                    {"host:70000", false, "", 0},
      {"evil/path:7777", false, "", 0},            {"user@host:7777", false, "", 0},
      {"bad host:7777", false, "", 0},             {"bad\nhost", false, "", 0},
      {":7777", false, "", 0},                     {"[::1:7777", false, "", 0},
  };
  for (auto& c : cases) {
    auto r = GalaxyManager::parse_server_address(c.in);
    EXPECT_EQ(r.ok, c.ok) << c.in;
    // Host and port are compared only for accepted input, because a refused result promises
    // nothing about them.
    if (c.ok) {
      EXPECT_EQ(r.host, c.host) << c.in;
      EXPECT_EQ(r.port, c.port) << c.in;
    }
  }
}

TEST_F(GalaxyFixture, RefreshPutsTheOfficialGalaxiesFirstThenTheServicesInOrder) {
  start();
  EXPECT_TRUE(gm->get_galaxy_list().empty());
  // Even an official galaxy cannot be found until the first refresh has filled the list.
  EXPECT_FALSE(run(gm->join_galaxy("virivezir_central")));
  EXPECT_EQ(failures, (std::vector<std::string>{"Galaxy not found"}));

  service.envelope("GET", "/galaxies", true, "",
                   json{{"galaxies", {{{"galaxy_id", "g1"}, {"galaxy_name", "One"}, {"current_players", 4}},
                                      {{"galaxy_id", "g2"}}}}});
  // Copies the ids from the signal's own argument, so the order is checked as listeners receive
  // it.
  std::vector<std::string> ids;
  gm->galaxy_list_updated.connect([&](GalaxyManager::GalaxyList l) {
    for (auto& g : l) ids.push_back(g->galaxy_id);
  });
  refresh();
  EXPECT_EQ(ids, (std::vector<std::string>{"virivezir_central", "practice_zone", "g1", "g2"}));
  EXPECT_EQ(service.last("GET", "/galaxies")->header("Authorization"), "Bearer A1");
  EXPECT_EQ(gm->get_galaxy_by_id("g1")->current_players, 4);
  EXPECT_FALSE(gm->get_galaxy_by_id("g1")->has_password());

  // The official records are the same objects from one listing to the next.
  auto central = gm->get_galaxy_by_id("virivezir_central");
  // Changed by hand as a marker: a freshly built record would show another count after the next
  // refresh.
  central->current_players = 2;
  // When the service fails, the listing falls back to the two official galaxies and drops g1 and
  // g2.
  service.envelope("GET", "/galaxies", false, "boom");
  refresh();
  EXPECT_EQ(gm->get_galaxy_list().size(), 2u);
  EXPECT_EQ(gm->get_galaxy_by_id("virivezir_central").get(), central.get());
  EXPECT_EQ(central->current_players, 2);
}

TEST_F(GalaxyFixture, RefreshWhileLoggedOutAsksNothing) {
  start(true, /*logged_in=*/false);
  refresh();
  EXPECT_EQ(gm->get_galaxy_list().size(), 2u);
  EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(GalaxyFixture, CreationSendsTheRecordButNeverThePasswordAndJoinChecksIt) {
  start();
  pd->user_id = 42;
  pd->username = "nova";
  // The service answers with an id of its own. The record sent carries a local id starting with
  // gxy_, and the returned galaxy must have taken over svc-7.
  service.envelope("POST", "/galaxies", true, "", json{{"galaxy_id", "svc-7"}});
  std::vector<std::string> created;
  gm->galaxy_created.connect([&](GalaxyManager::GalaxyPtr g) { created.push_back(g->galaxy_id); });
  // All log lines go to the captured output from here until after both joins, so the search at the
  // end covers creation, the refused attempt and the successful one.
  logger->print_lines = true;
  ::testing::internal::CaptureStdout();
  auto r = run(gm->create_galaxy_with_error("Mine", "desc", false, GalaxyData::CUSTOM, "open sesame"));
  ASSERT_TRUE(r.galaxy);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.galaxy->galaxy_id, "svc-7");
  EXPECT_EQ(r.galaxy->password_hash, vz::sha256_hex("open sesame"));
  // A known digest for abc ties the helper to real SHA-256. The line above compares the helper
  // with itself and could not notice a wrong digest.
  EXPECT_EQ(vz::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(created, (std::vector<std::string>{"svc-7"}));
  json body = json::parse(service.last("POST", "/galaxies")->body);
  EXPECT_EQ(body.size(), 12u);
  EXPECT_EQ(body["owner_id"], "42");
  EXPECT_EQ(body["owner_name"], "nova");
  EXPECT_EQ(body["galaxy_type"], GalaxyData::CUSTOM);
  EXPECT_EQ(body["is_public"], false);
  // rfind with position 0 looks only at the start of the text, so this checks for a prefix.
  EXPECT_EQ(body["galaxy_id"].get<std::string>().rfind("gxy_", 0), 0u);

  // Wrong password: refused before any connection attempt; right one joins.
  EXPECT_FALSE(run(gm->join_galaxy("svc-7", "guess")));
  EXPECT_EQ(failures, (std::vector<std::string>{"Incorrect password"}));
  EXPECT_TRUE(net->joins.empty());
  // The address is scripted only now, because the wrong password has to be refused before an
  // address matters.
  service.envelope("GET", "/galaxies/svc-7/server", true, "", json{{"host", "127.0.0.1"}, {"port", 7790}});
  EXPECT_TRUE(run(gm->join_galaxy("svc-7", "open sesame")));
  std::string out = ::testing::internal::GetCapturedStdout();
  // The hash is searched for as well as the password, in the log and in every request body.
  for (const std::string& secret : {std::string("open sesame"), vz::sha256_hex("open sesame")}) {
    EXPECT_EQ(out.find(secret), std::string::npos);
    for (auto& req : service.requests()) EXPECT_EQ(req.body.find(secret), std::string::npos);
  }
}

TEST_F(GalaxyFixture, FailedCreationReportsTheServiceTextOrUnknownError) {
  start();
  // A failure with an HTTP status puts that status in front of the service's text.
  service.envelope("POST", "/galaxies", false, "Name taken", json::object(), 409);
  auto r = run(gm->create_galaxy_with_error("Mine", ""));
  EXPECT_FALSE(r.galaxy);
  EXPECT_EQ(r.error, "HTTP 409: Name taken");
  service.envelope("POST", "/galaxies", false, "");
  r = run(gm->create_galaxy_with_error("Mine", ""));
  // The reply had no text, so a general one takes its place, and the same wording goes to the
  // error log below.
  EXPECT_EQ(r.error, "Unknown error");
  EXPECT_EQ(tree.os().errors().back(), "Failed to create galaxy: Unknown error");
  // Without an account the owner is anonymous.
  service.envelope("POST", "/galaxies", true);
  r = run(gm->create_galaxy_with_error("Mine", ""));
  ASSERT_TRUE(r.galaxy);
  EXPECT_EQ(r.galaxy->owner_id, "anonymous");
  EXPECT_EQ(r.galaxy->owner_name, "Anonymous");
}

TEST_F(GalaxyFixture, OfficialGalaxiesUseTheFixedTable) {
  struct Case {
    bool debug;
    std::string id;
    std::pair<std::string, int> expected;
  };
  std::vector<Case> cases = {
      {true, "virivezir_central", {"127.0.0.1", 7777}},
      {true, "practice_zone", {"127.0.0.1", 7778}},
      {false, "virivezir_central", {VIRIVEZIR_PRODUCTION_HOST, 7777}},
      {false, "practice_zone", {VIRIVEZIR_PRODUCTION_HOST, 7778}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id + (c.debug ? " debug" : " release"));
    tree.os().set_feature("debug", c.debug);
    // The nodes are made once, in the first row. Later rows only switch the debug feature, so the
    // manager has to look at it at the time of each join.
    if (!gm) start(c.debug);
    // Without this, an address kept from an earlier row could hide a wrong choice in this one.
    gm->clear_server_address_cache();
    net->joins.clear();
    refresh();
    EXPECT_TRUE(run(c.id == "practice_zone" ? gm->join_practice() : gm->quick_join()));
    ASSERT_EQ(net->joins.size(), 1u);
    EXPECT_EQ(net->joins[0], c.expected);
  }
  // No value means that the service was never asked: the fixed table answered in both kinds of
  // build.
  EXPECT_EQ(service.last("GET", "/galaxies/virivezir_central/server"), std::nullopt);
}

TEST_F(GalaxyFixture, JoinLooksTheServiceUpOnceAndCachesTheAddress) {
  start();
  // The space in the id also checks that it survives the trip as part of a request path.
  service.envelope("GET", "/galaxies", true, "", json{{"galaxies", {{{"galaxy_id", "g 1"}, {"galaxy_name", "One"}}}}});
  service.envelope("GET", "/galaxies/g 1/server", true, "", json{{"host", "::1"}, {"port", 7790}});
  refresh();
  std::vector<std::string> joined;
  gm->galaxy_joined.connect([&](GalaxyManager::GalaxyPtr g) { joined.push_back(g->galaxy_name); });
  EXPECT_TRUE(run(gm->join_galaxy("g 1")));
  EXPECT_EQ(net->joins.back(), std::make_pair(std::string("::1"), 7790));
  EXPECT_EQ(joined, (std::vector<std::string>{"One"}));
  EXPECT_TRUE(gm->is_connected);
  // The record had no player count, so it started at 0, and the join itself adds this player.
  EXPECT_EQ(gm->get_current_galaxy()->current_players, 1);
  EXPECT_TRUE(gm->has_cached_address("g 1"));

  // Forgets the earlier requests, so the next count shows only what the second join sends.
  service.clear();
  EXPECT_TRUE(run(gm->join_galaxy("g 1")));  // leaves first, then joins from the cache
  EXPECT_EQ(service.request_count(), 0u);
  EXPECT_EQ(net->disconnects, 1);
  // Joining again first leaves, which brings the count from 1 to 0, and then adds the player once
  // more. Without the leave it would read 2.
  EXPECT_EQ(gm->get_current_galaxy()->current_players, 1);

  // Dropping this one entry makes the next join ask the service again, with a single request.
  gm->clear_server_address_cache("g 1");
  EXPECT_TRUE(run(gm->join_galaxy("g 1")));
  EXPECT_EQ(service.request_count(), 1u);

  gm->leave_galaxy();
  EXPECT_FALSE(gm->is_connected);
  EXPECT_EQ(gm->get_galaxy_by_id("g 1")->current_players, 0);
  gm->leave_galaxy();  // nothing joined: nothing happens
  // Three in all: one for each of the two repeated joins and one for the first leave. The second
  // leave adds none.
  EXPECT_EQ(net->disconnects, 3);
}

TEST_F(GalaxyFixture, AddressFailuresGiveTheirReasonsAndNeverReachTheTransport) {
  struct Case {
    const char* name;
    bool debug;
    json data;  // null: the service has no address
    std::string reason;
    std::pair<std::string, int> join;  // expected join when the reason is empty
  };
  // With no address, a debug build falls back to this machine while a release build reports a
  // failure. A missing port becomes 7777, but a port given as text is an error, as is a host with
  // a path or a user name in it.
  std::vector<Case> cases = {
      {"no address in a release build", false, nullptr, "Server address not found", {}},
      {"no address in a debug build", true, nullptr, "", {"127.0.0.1", 7777}},
      {"port absent", false, json{{"host", "game.example.org"}}, "", {"game.example.org", 7777}},
      {"host with a path", false, json{{"host", "evil.example/x"}, {"port", 7777}}, "Failed to connect to server", {}},
      {"host with credentials", false, json{{"host", "a@b"}, {"port", 7777}}, "Failed to connect to server", {}},
      {"port as text", false, json{{"host", "game.example.org"}, {"port", "abc"}}, "Failed to connect to server", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    if (!gm) start(c.debug);
    tree.os().set_feature("debug", c.debug);
    // Every row uses the same galaxy id, so an address cached by a row that succeeded would
    // otherwise answer for the next one.
    gm->clear_server_address_cache();
    net->joins.clear();
    service.envelope("GET", "/galaxies", true, "", json{{"galaxies", {{{"galaxy_id", "g"}}}}});
    if (c.data.is_null()) service.envelope("GET", "/galaxies/g/server", false, "none", json::object(), 404);
    else service.envelope("GET", "/galaxies/g/server", true, "", c.data);
    refresh();
    bool ok = run(gm->join_galaxy("g"));
    if (c.reason.empty()) {
      EXPECT_TRUE(ok);
      ASSERT_EQ(net->joins.size(), 1u);
      EXPECT_EQ(net->joins[0], c.join);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(failures, (std::vector<std::string>{c.reason}));
      EXPECT_TRUE(net->joins.empty());
      // Holds even when the row before ended connected, since the old connection is left before
      // the new join is tried.
      EXPECT_FALSE(gm->is_connected);
    }
  }
}

TEST_F(GalaxyFixture, FullGalaxyAndARefusedJoinFail) {
  start();
  refresh();
  auto central = gm->get_galaxy_by_id("virivezir_central");
  // A count equal to the maximum is already full, and the join stops before the network node is
  // asked.
  central->current_players = central->max_players;
  EXPECT_FALSE(run(gm->quick_join()));
  EXPECT_EQ(failures, (std::vector<std::string>{"Galaxy is full"}));
  EXPECT_TRUE(net->joins.empty());
  // Now the network node itself refuses. The manager must not wait for a confirmation, and no
  // galaxy may remain as the current one.
  net->join_result = 4;
  EXPECT_FALSE(run(gm->join_practice()));
  EXPECT_EQ(failures.back(), "Failed to connect to server");
  EXPECT_EQ(gm->get_current_galaxy(), nullptr);
}

TEST_F(GalaxyFixture, UnconfirmedConnectionTimesOutAfterOneHundredTicks) {
  start();
  refresh();
  // Negative means that the confirmation never comes.
  net->confirm_after_frames = -1;
  logger->print_lines = true;
  ::testing::internal::CaptureStdout();
  // The manager gives up after 100 ticks of 0.1 s, which is the 10.0 seconds in the log. The limit
  // of 200 frames leaves room, so it is the manager's time-out that ends the task and not the one
  // in run().
  bool ok = run(gm->quick_join(), 200);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(failures, (std::vector<std::string>{"Connection timed out"}));
  EXPECT_NE(out.find("GalaxyManager: Connection timed out after 10.0 seconds"), std::string::npos);
  EXPECT_FALSE(gm->is_connected);

  // Confirmed late but inside the wait: joined.
  failures.clear();
  // 95 frames are 9.5 seconds, just inside the wait.
  net->confirm_after_frames = 95;
  EXPECT_TRUE(run(gm->quick_join(), 200));
  EXPECT_TRUE(failures.empty());
}

TEST_F(GalaxyFixture, EnteringHandsTheJoinedGalaxyToTheGameManagerWhenThereIsOne) {
  start();
  refresh();
  EXPECT_FALSE(gm->enter_joined_galaxy());  // nothing joined
  ASSERT_TRUE(run(gm->quick_join()));
  EXPECT_FALSE(gm->enter_joined_galaxy());  // no game manager: skipped
  // Added only after the join, so the manager has to look for it when entering and cannot rely on
  // what was in the tree at the start.
  auto* game_manager = tree.get_root()->add_child(std::make_unique<FakeGameManager>());
  EXPECT_TRUE(gm->enter_joined_galaxy());
  EXPECT_EQ(game_manager->entered, (std::vector<std::string>{"Virivezir Central"}));
  auto s = gm->get_status_summary();
  EXPECT_EQ(s["current_galaxy_id"], "virivezir_central");
  // Only the two official galaxies are available, because no listing was scripted.
  EXPECT_EQ(s["available_count"], 2);
}

}  // namespace
