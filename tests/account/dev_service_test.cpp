/*
 * Runs the development account service inside the test process on a loopback port and checks it
 * over HTTP: a full client session, refusal of mistyped, oversized and stalled requests, token
 * expiry, purchases and ship choice. DevService owns the service, the HTTP server and its
 * listening thread, and the service's time moves only when a test writes to the clock. The first
 * test goes through the game's own nodes, the later ones send plain requests, and the last starts
 * the service as a separate program. All of it is built only when the development accounts are
 * compiled in.
 */
#include <gtest/gtest.h>

#include "scripts/server/dedicated_server.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_joiner.h"
#include "tests/account/account_fixture.h"
#include "tests/support/process.h"

#include <csignal>

#ifdef VIRIVEZIR_HAS_DEV_ACCOUNTS
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tools/dev_account_service/dev_accounts.h"

using namespace account_test;

namespace {

// Reports a connection as soon as one join has been recorded and keeps reporting it, since
// disconnecting does nothing. A galaxy join therefore succeeds without any server, and the
// recorded host and port show where the pilot would have been sent.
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

// The service on a free port of this machine, with a clock stepped by hand.
struct DevService {
  // Atomic because the test writes it while the server's threads read it. The clock function given
  // to the service holds its own reference, so the value lives as long as either side needs it.
  std::shared_ptr<std::atomic<double>> clock = std::make_shared<std::atomic<double>>(0.0);
  std::unique_ptr<dev_accounts::Service> service;
  httplib::Server http;
  std::thread thread;
  int port = 0;

  // The key, the token lifetimes, the read time-out and the clock are set here whatever the caller
  // passed. Other options, such as the starting coins, go through unchanged.
  explicit DevService(dev_accounts::Options options = {}) {
    options.server_key = "dev-key";
    options.access_token_seconds = 600;
    options.refresh_token_seconds = 3600;
    options.read_timeout_seconds = 1;
    auto c = clock;
    options.clock = [c] { return c->load(); };
    service = std::make_unique<dev_accounts::Service>(options);
    service->install(http);
    // Binding before the thread starts makes the port known at once. The loop below then waits
    // until the server runs, so no test sends a request too early.
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~DevService() {
    // Stopping makes the listening call return, and only then can the join finish. Without the
    // join, destroying a running std::thread would end the process.
    http.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port) + "/api"; }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5, 0);
    return c;
  }
  // The path is given without the /api prefix. An empty bearer sends no Authorization header, and
  // game server calls put the server key in that same header. A missing HTTP answer gives status
  // -1 and a null value, while a body that is not JSON gives a discarded value instead of an
  // exception.
  json post(const std::string& path, const std::string& body, const std::string& bearer = "", int* status = nullptr) {
    auto c = client();
    httplib::Headers h;
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    auto r = c.Post(("/api" + path).c_str(), h, body, "application/json");
    if (status) *status = r ? r->status : -1;
    return r ? json::parse(r->body, nullptr, false) : json();
  }
  json get(const std::string& path, const std::string& bearer = "", int* status = nullptr) {
    auto c = client();
    httplib::Headers h;
    if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
    auto r = c.Get(("/api" + path).c_str(), h);
    if (status) *status = r ? r->status : -1;
    return r ? json::parse(r->body, nullptr, false) : json();
  }
  json servers() { return get("/servers")["data"]["servers"]; }
};

// Gives null when no entry has that port. Entries are looked up by port because the tests do not
// rely on the order of the list.
json server_named(const json& list, int port) {
  for (const auto& s : list)
    if (s["port"] == port) return s;
  return json();
}

// A developer registers, logs in, sees this machine's servers come online as
// they register, creates a galaxy and is sent to a server that is online.
TEST_F(AccountFixture, DevelopmentServiceServesAFullSession) {
  DevService dev;
  auto c = std::make_unique<game::APIClient>();
  // Address and store are in place before the node joins the tree, so the client talks to this
  // service and keeps its tokens in memory.
  c->base_url_override = dev.base();
  c->credential_store = std::make_unique<vz::MemoryCredentialStore>();
  api = tree.get_root()->add_child(std::move(c));
  auto* pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
  auto* net = tree.get_root()->add_child(std::make_unique<RecordingJoiner>());
  auto* gm = tree.get_root()->add_child(std::make_unique<game::GalaxyManager>());
  // Each finished request adds one to completed, also when it was refused. Waiting for the next
  // count after every call keeps the steps in order, so a later call never overlaps an earlier
  // one.
  ClientEvents ev(*api);

  api->register_account("nova", "nova@example.org", "secret-pw");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 1; }));
  ASSERT_EQ(ev.registration_ok.size(), 1u) << (ev.registration_failed.empty() ? "" : ev.registration_failed[0]);
  api->logout();
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 2; }));
  api->login("nova", "wrong");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 3; }));
  EXPECT_EQ(ev.login_failed, (std::vector<std::string>{"Invalid username or password"}));
  // The account was registered with both a name and an address; logging in with the address still
  // has to bring the name back to the profile.
  api->login("nova@example.org", "secret-pw");
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 4; }));
  ASSERT_EQ(ev.login_ok.size(), 1u);
  EXPECT_EQ(pd->username, "nova");
  std::string old_access = api->access_token;
  api->refresh_access_token();
  ASSERT_TRUE(pump([&] { return ev.completed.size() == 5; }));
  EXPECT_NE(api->access_token, old_access);

  // The hub and the practice zone are listed, offline until they register.
  json list = dev.servers();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(server_named(list, 7777)["status"], "offline");
  EXPECT_EQ(server_named(list, 7778)["status"], "offline");
  int status = 0;
  // A wrong server key is refused, and the entry for this port must not come online through it.
  dev.post("/servers/register", R"({"name":"Hub","port":7777})", "wrong-key", &status);
  EXPECT_EQ(status, 401);
  dev.post("/servers/register", R"({"name":"Hub","port":7777,"game_mode":"deathmatch"})", "dev-key", &status);
  EXPECT_EQ(status, 200);
  // Port 7801 is not among the two entries listed from the start, so registering it adds a third.
  // Registering 7777 only changed the state of an entry that was already there.
  dev.post("/servers/register", R"({"name":"Test","port":7801,"game_mode":"ctf"})", "dev-key", &status);
  list = dev.servers();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(server_named(list, 7777)["status"], "online");
  EXPECT_EQ(server_named(list, 7777)["host"], "127.0.0.1");
  EXPECT_EQ(server_named(list, 7801)["status"], "online");
  EXPECT_EQ(dev.get("/servers?mode=ctf")["data"]["servers"].size(), 1u);
  json quick = dev.post("/servers/quickplay", R"({"game_mode":"ctf"})");
  EXPECT_EQ(quick["data"]["port"], 7801);

  // The pilot's token is checked for the game server.
  json valid = dev.post("/auth/validate", json{{"token", api->access_token}}.dump(), "dev-key", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(valid["username"], "nova");

  auto* holder = tree.get_root()->add_child(std::make_unique<vz::Node>("Holder"));
  bool joined = false, done = false;
  // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
  // the coroutine's frame, whereas captures would vanish with the temporary lambda while the
  // coroutine is still suspended.
  holder->run([](game::GalaxyManager* g, bool* j, bool* d) -> vz::Task<> {
    auto r = co_await g->create_galaxy_with_error("Dev Galaxy", "local", true, game::GalaxyData::CUSTOM);
    co_await g->refresh_galaxy_list();
    if (r.galaxy) *j = co_await g->join_galaxy(r.galaxy->galaxy_id);
    *d = true;
  }(gm, &joined, &done));
  ASSERT_TRUE(pump([&] { return done; }));
  EXPECT_TRUE(joined);
  // The two official galaxies and the one just created.
  EXPECT_EQ(gm->get_galaxy_list().size(), 3u);
  ASSERT_EQ(net->joins.size(), 1u);
  EXPECT_EQ(net->joins[0], std::make_pair(std::string("127.0.0.1"), 7777));

  // Unregistering keeps the entry and marks it offline; the lookup below would give null if it had
  // been removed.
  dev.post("/servers/unregister", R"({"port":7777})", "dev-key", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server_named(dev.servers(), 7777)["status"], "offline");
}

TEST(DevelopmentServiceLimits, MistypedFieldsAreRefusedAndNeverBreakTheList) {
  DevService dev;
  struct Case {
    const char* path;
    const char* body;
    bool server_call;
  };
  // Each body is valid JSON with one thing of the wrong kind: a number for text, an array for an
  // object, a port as text, or a port above 65535.
  const std::vector<Case> cases{
      {"/auth/register", R"({"username":5,"email":"a@b.co","password":"password1"})", false},
      {"/auth/register", R"({"username":"nova","email":["x"],"password":"password1"})", false},
      {"/auth/register", R"(["not","an","object"])", false},
      {"/auth/login", R"({"login":{"a":1},"password":"x"})", false},
      {"/servers/register", R"({"name":"Hub","port":7777,"game_mode":5})", true},
      {"/servers/register", R"({"name":"Hub","port":"7777"})", true},
      {"/servers/register", R"({"name":"Hub","port":70000})", true},
      {"/servers/register", R"({"name":["Hub"],"port":7777})", true},
      {"/servers/unregister", R"({"port":"all"})", true},
      {"/servers/quickplay", R"({"game_mode":false})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    int status = 0;
    // Game server calls carry the right key, so the 400 comes from the body and not from a missing
    // credential.
    json reply = dev.post(c.path, c.body, c.server_call ? "dev-key" : "", &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(dev.servers().size(), 2u) << "the list still answers for everyone";
  }
  // A refused registration must leave no trace: had the number 5 been stored as a game mode, this
  // check would meet it.
  for (const auto& s : dev.servers()) EXPECT_TRUE(s["game_mode"].is_string());
}

TEST(DevelopmentServiceLimits, OversizedBodiesAndSlowClientsDoNotStopIt) {
  DevService dev;
  int status = 0;
  // 1 << 20 is 1048576 bytes. The size has to decide before the content does, because this body is
  // not JSON either and would otherwise give another status.
  dev.post("/auth/register", std::string(1 << 20, 'x'), "", &status);
  EXPECT_EQ(status, 413);

  // Many clients that announce a body and never send it: each is cut off
  // after the read time-out, and a normal request gets through meanwhile.
  std::vector<int> stalled;
  for (int i = 0; i < 40; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(dev.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The header announces 100000 bytes but a single brace follows, so the service is left waiting
    // in the middle of the body.
    const std::string head = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    stalled.push_back(fd);
  }
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(dev.servers().size(), 2u);
  // The read time-out is set to one second in DevService, so three seconds allow for some waiting
  // but not for a service held up by the stalled clients one after another.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  // Every stalled connection is closed by the service (read gives 0 or an
  // answer, never blocks past its time-out).
  for (int fd : stalled) {
    // Bounds our own wait. If the service left the connection open, recv would return -1 after
    // five seconds and fail the check instead of hanging the test.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    ssize_t n;
    // Reads away any answer sent before the close; 0 then marks an orderly end of the stream.
    do n = ::recv(fd, buf, sizeof buf, 0);
    while (n > 0);
    EXPECT_EQ(n, 0) << "closed by the service, not by our time-out";
    ::close(fd);
  }
}

TEST(DevelopmentServiceLimits, TokensExpire) {
  DevService dev;
  json session = dev.post("/auth/register",
                          R"({"username":"nova","email":"nova@example.org","password":"password1"})");
  std::string access = session["data"]["access_token"], refresh = session["data"]["refresh_token"];
  int status = 0;
  dev.get("/auth/me", access, &status);
  EXPECT_EQ(status, 200);
  // The clock starts at 0 and access tokens last 600 seconds, so at 601 the access token is over
  // while the refresh token, good for 3600, still works.
  dev.clock->store(601.0);
  dev.get("/auth/me", access, &status);
  EXPECT_EQ(status, 401);
  dev.post("/auth/validate", json{{"token", access}}.dump(), "dev-key", &status);
  EXPECT_EQ(status, 401) << "a game server no longer accepts it";
  json renewed = dev.post("/auth/refresh", json{{"refresh_token", refresh}}.dump(), "", &status);
  ASSERT_EQ(status, 200);
  // The renewed token was issued at 601, so it is accepted at the moment when the first one is
  // not.
  dev.get("/auth/me", renewed["data"]["access_token"].get<std::string>(), &status);
  EXPECT_EQ(status, 200);
  // One second past the lifetime of the refresh token issued at 0.
  dev.clock->store(3601.0);
  dev.post("/auth/refresh", json{{"refresh_token", refresh}}.dump(), "", &status);
  EXPECT_EQ(status, 401);
}

// The shop is the only place where currency and owned items change: a
// refused purchase leaves the pilot as it was.
TEST(DevelopmentServiceShop, PurchasesSpendOnlyWhatThePilotHas) {
  dev_accounts::Options options;
  options.starting_coins = 5000;
  options.starting_gems = 120;
  DevService dev(options);
  json session = dev.post("/auth/register",
                          R"({"username":"nova","email":"nova@example.org","password":"password1"})");
  const std::string token = session["data"]["access_token"];
  int status = 0;
  json shop = dev.get("/shop", token, &status);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(shop["data"]["coins"], 5000);
  // A new pilot already owns item 10, which is why buying it below is answered with 409.
  EXPECT_EQ(shop["data"]["owned"], json::array({10}));
  EXPECT_EQ(shop["data"]["items"].size(), 25u);
  EXPECT_FALSE(dev.get("/shop")["data"].contains("coins")) << "no wallet without a pilot";

  struct Case {
    std::string body, bearer;
    int status, coins, gems;
  };
  // The rows run in order on one account, and each expects the balance left by the rows before it.
  // Item 11 takes the coins from 5000 to 2000, two gem packs take the gems from 120 to 170 and
  // 220, and item 23 then costs 200 and leaves 20. The same item 23 was refused with 402 while the
  // pilot had only 120. An id may come as text or as a number, so the second purchase of 11 is
  // recognised as a duplicate.
  const std::vector<Case> cases{
      {R"({"item_type":"ship","item_id":"11"})", "", 401, 5000, 120},
      {R"({"item_type":"ship","item_id":"99"})", token, 404, 5000, 120},
      {R"({"item_type":"cosmetic","item_id":"11"})", token, 404, 5000, 120},
      {R"({"item_type":"ship","item_id":"1x"})", token, 400, 5000, 120},
      {R"({"item_type":"ship","item_id":-3})", token, 400, 5000, 120},
      {R"({"item_type":"ship","item_id":"10"})", token, 409, 5000, 120},
      {R"({"item_type":"ship","item_id":"13"})", token, 402, 5000, 120},   // 10000 coins
      {R"({"item_type":"upgrade","item_id":"23"})", token, 402, 5000, 120},  // 200 gems
      {R"({"item_type":"ship","item_id":"11"})", token, 200, 2000, 120},
      {R"({"item_type":"ship","item_id":11})", token, 409, 2000, 120},
      {R"({"item_type":"gem_pack","item_id":"40"})", token, 200, 2000, 170},
      {R"({"item_type":"gem_pack","item_id":"40"})", token, 200, 2000, 220},
      {R"({"item_type":"upgrade","item_id":"23"})", token, 200, 2000, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    json r = dev.post("/shop/purchase", c.body, c.bearer, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r["success"], c.status == 200);
    // The balance is read again from the profile after every row, so a refusal that still took
    // coins or gems would show.
    json me = dev.get("/auth/me", token);
    EXPECT_EQ(me["data"]["coins"], c.coins);
    EXPECT_EQ(me["data"]["gems"], c.gems);
  }
  json me = dev.get("/auth/me", token)["data"];
  // Shop items and ships are numbered apart: item 11 appears in the profile as ship 2. The owned
  // list below keeps item numbers and leaves out gem pack 40, which can be bought again and again.
  EXPECT_EQ(me["ships"], json::parse(R"([{"ship_id":1},{"ship_id":2}])")) << "the Javelin bought unlocks ship 2";
  EXPECT_EQ(dev.get("/shop", token)["data"]["owned"], json::parse("[10, 11, 23]"));
}

// A pilot equips only a ship it owns; a game server validating its token
// reads that choice and reaches the same ship.
TEST(DevelopmentServiceShips, APilotEquipsOnlyAnOwnedShipAndServersLearnIt) {
  DevService dev;
  const std::string token = dev.post("/auth/register",
                                     R"({"username":"nova","email":"nova@example.org","password":"password1"})")
                                ["data"]["access_token"];
  // Asks the service anew on each call, so it shows the ship chosen at that moment.
  auto validated = [&] { return dev.post("/auth/validate", json{{"token", token}}.dump(), "dev-key"); };
  EXPECT_EQ(game::DedicatedServer::ship_from_validation(validated()), 1);
  struct Case {
    std::string body, bearer;
    int status, equipped;
  };
  // Here item_id is the ship's own number, so ship 2 is what the shop sells as item 11. Every row
  // is refused and must leave ship 1 equipped.
  const std::vector<Case> cases{
      {R"({"item_type":"ship","item_id":"2","equip":true})", "", 401, 1},
      {R"({"item_type":"ship","item_id":"2","equip":true})", token, 403, 1},  // not bought yet
      {R"({"item_type":"cosmetic","item_id":"30","equip":true})", token, 404, 1},
      {R"({"item_type":"ship","item_id":"2","equip":"yes"})", token, 400, 1},
      {R"({"item_type":"ship","equip":true})", token, 400, 1},
  };
  int status = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    dev.post("/users/me/inventory/equip", c.body, c.bearer, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(dev.get("/auth/me", token)["data"]["equipped_ship"], c.equipped);
  }
  // Uses the default starting coins, which have to cover this item. The assertion stops the test
  // here if they do not, before the equip checks could fail for the wrong reason.
  dev.post("/shop/purchase", R"({"item_type":"ship","item_id":"11"})", token, &status);
  ASSERT_EQ(status, 200);
  json r = dev.post("/users/me/inventory/equip", R"({"item_type":"ship","item_id":"2","equip":true})", token, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(r["data"]["equipped_ship"], 2);
  json v = validated();
  EXPECT_EQ(v["equipped_ship"], 2);
  EXPECT_EQ(game::DedicatedServer::ship_from_validation(v), 2);
  // A login brings the choice back to the profile.
  EXPECT_EQ(dev.post("/auth/login", R"({"login":"nova","password":"password1"})")["data"]["user"]["equipped_ship"], 2);
}

#ifdef VIRIVEZIR_DEV_ACCOUNTS_EXE
TEST(DevelopmentServiceProgram, ListensOnTheChosenPortAndStopsOnTerm) {
  // Port 0 lets the system pick a free port, so the test has to read the real one from the printed
  // address.
  testing_support::ChildProcess svc({VIRIVEZIR_DEV_ACCOUNTS_EXE, "--port=0"});
  // Waiting for the end of the address line ensures that the whole port number has been printed
  // before it is parsed.
  ASSERT_TRUE(svc.wait_for_output("/api\n"));
  std::string out = svc.output();
  auto at = out.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos);
  // The searched text is 17 characters long, so the port starts right after it, and stoi stops at
  // the slash that follows.
  httplib::Client c("127.0.0.1", std::stoi(out.substr(at + 17)));
  auto r = c.Get("/api/servers");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  svc.signal(SIGTERM);
  // An exit status of 0 shows that the program ended in its own way rather than being killed by
  // the signal.
  EXPECT_EQ(svc.wait(), 0);
}
#endif

}  // namespace

#endif
