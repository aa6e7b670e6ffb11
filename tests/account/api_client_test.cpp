/*
 * Drives the account client against a local double of the service and checks what is sent, stored,
 * signalled and logged. Most tests set up a reply, make the client, start a call and pump frames
 * until request_completed arrives, then read back the request that the double recorded. That
 * signal follows the specific login or registration signal, so waiting for it means the whole
 * outcome is in. Tests that need other platform settings or a fresh client for each case build
 * their own tree instead of using the fixture's.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/io/files.h"
#include "engine/net/http_client.h"
#include "tests/account/account_fixture.h"

using namespace account_test;
using testing_support::Reply;

namespace {

// Serves both as the user part of the service's replies and as the value expected back, so the
// checks cover the whole record.
const json kUser = {{"id", 42}, {"username", "nova"}, {"account_level", 3}};

// Follows a login from the bare headers through the request to the stored tokens. The headers are
// read before and after, because the bearer line may appear only once a token is held.
TEST_F(AccountFixture, LoginSendsTheExactRequestThenStoresTokensAndSignals) {
  make_client();
  ClientEvents ev(*api);
  service.envelope("POST", "/auth/login", true, "ok", testing_support::AccountServiceDouble::auth_data("A1", "R1", kUser));
  EXPECT_EQ(api->_build_headers(), (std::vector<std::string>{"Content-Type: application/json", "Accept: application/json"}));

  api->login("nova", "hunter2");
  // ASSERT rather than EXPECT: after a time-out the lists are empty and the indexing below would
  // be out of range.
  ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));

  auto req = service.last("POST", "/auth/login");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->header("Content-Type"), "application/json");
  EXPECT_EQ(req->header("Accept"), "application/json");
  EXPECT_EQ(req->header("Authorization"), "");
  // ordered_json compares members in sequence, so this pins the order of the keys as well as their
  // values.
  EXPECT_EQ(json::parse(req->body), (json{{"login", "nova"}, {"password", "hunter2"}}));

  EXPECT_EQ(ev.order, (std::vector<std::string>{"login_successful", "request_completed"}));
  EXPECT_EQ(ev.login_ok[0], kUser);
  EXPECT_EQ(std::get<0>(ev.completed[0]), "/auth/login");
  EXPECT_TRUE(std::get<1>(ev.completed[0]));
  EXPECT_TRUE(api->is_logged_in());
  EXPECT_EQ(token("access_token"), "A1");
  EXPECT_EQ(token("refresh_token"), "R1");
  // Headers in their order, now with the bearer token.
  EXPECT_EQ(api->_build_headers(), (std::vector<std::string>{"Content-Type: application/json",
                                                            "Accept: application/json", "Authorization: Bearer A1"}));
}

// Runs a success and a refusal on one client. The refusal carries no message, so the signal must
// bring the client's own text.
TEST_F(AccountFixture, RegisterSendsItsBodyAndEndsInExactlyOneSignal) {
  make_client();
  ClientEvents ev(*api);
  service.envelope("POST", "/auth/register", true, "", testing_support::AccountServiceDouble::auth_data("A", "R", kUser));
  api->register_account("nova", "n@example.org", "pw");
  ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));
  EXPECT_EQ(json::parse(service.last("POST", "/auth/register")->body),
            (json{{"username", "nova"}, {"email", "n@example.org"}, {"password", "pw"}}));
  EXPECT_EQ(ev.order, (std::vector<std::string>{"registration_successful", "request_completed"}));
  // Registering also logs the player in: the token from the reply is stored without a separate
  // login.
  EXPECT_EQ(token("access_token"), "A");

  service.envelope("POST", "/auth/register", false, "", json::object(), 409);
  // Without this the next pump would return at once on the entry left by the first registration.
  ev.completed.clear();
  ev.order.clear();
  api->register_account("nova", "n@example.org", "pw");
  ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));
  EXPECT_EQ(ev.registration_failed, (std::vector<std::string>{"Registration failed"}));
  EXPECT_EQ(ev.order, (std::vector<std::string>{"registration_failed", "request_completed"}));
}

// Every way a login can fail ends in one login_failed with its text and one
// request_completed with success false.
struct LoginFailure {
  const char* name;
  // Sets the double's reply just before the login of its case, replacing the one from the case
  // before.
  std::function<void(testing_support::AccountServiceDouble&)> program;
  std::string text;
  // Whether request_completed carries null data. That holds where no JSON could be read, as with
  // the html page or the time-out; the array parses, so its data is not null although the login
  // fails.
  bool data_is_null;
};

TEST_F(AccountFixture, EveryLoginFailureEndsInOneFailureSignalWithItsText) {
  std::vector<LoginFailure> cases = {
      {"refusal with status 401",
       [](auto& s) { s.envelope("POST", "/auth/login", false, "Invalid credentials", json::object(), 401); },
       "Invalid credentials", false},
      {"refusal without a message", [](auto& s) { s.envelope("POST", "/auth/login", false, ""); }, "Login failed",
       false},
      {"missing success counts as false",
       [](auto& s) { s.reply("POST", "/auth/login", Reply{200, R"({"message":"nope"})"}); }, "nope", false},
      {"html error page",
       [](auto& s) { s.reply("POST", "/auth/login", Reply{502, "<html>Bad gateway</html>", "text/html"}); },
       "Failed to parse JSON response", true},
      {"json but not an object", [](auto& s) { s.reply("POST", "/auth/login", Reply{200, "[1,2]"}); },
       "Unexpected response format", false},
      {"time-out", [](auto& s) { s.envelope("POST", "/auth/login", true, "", json::object(), 200, 800); },
       "Request timed out", true},
  };
  // The limit lies well below the 800 ms delay of the time-out case, while the other replies come
  // without a delay. One client serves all cases, which also shows that a failure does not spoil
  // the next login.
  make_client({}, /*timeout_ms=*/250);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientEvents ev(*api);
    c.program(service);
    api->login("nova", "pw");
    ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));
    pump([] { return false; }, 30);  // nothing else follows
    EXPECT_EQ(ev.login_failed, (std::vector<std::string>{c.text}));
    EXPECT_EQ(ev.order, (std::vector<std::string>{"login_failed", "request_completed"}));
    ASSERT_EQ(ev.completed.size(), 1u);
    EXPECT_FALSE(std::get<1>(ev.completed[0]));
    EXPECT_EQ(std::get<2>(ev.completed[0]).is_null(), c.data_is_null);
    EXPECT_FALSE(api->is_logged_in());
    // The connected callbacks point at this pass's ev, which dies at the end of the loop body.
    // Left connected, they would write into a dead object during the next login.
    api->request_completed.disconnect_all();
    api->login_failed.disconnect_all();
    api->login_successful.disconnect_all();
  }
}

// A refused connection has its own text, distinct from a time-out, and there is no data to hand
// on.
TEST_F(AccountFixture, LoginWithTheServiceDownSaysCannotConnect) {
  service.stop();
  make_client();
  ClientEvents ev(*api);
  api->login("nova", "pw");
  ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));
  EXPECT_EQ(ev.login_failed, (std::vector<std::string>{"Cannot connect to server"}));
  EXPECT_TRUE(std::get<2>(ev.completed[0]).is_null());
}

// The client starts this refresh by itself when it finds a stored refresh token; the test never
// asks for it. The reply is therefore set up before the client is made.
TEST_F(AccountFixture, StoredRefreshTokenRefreshesAtStartWithTheStoredAccessToken) {
  service.envelope("POST", "/auth/refresh", true, "", json{{"access_token", "A2"}});
  make_client([](vz::MemoryCredentialStore& s) {
    s.store("access_token", "A1");
    s.store("refresh_token", "R1");
  });
  EXPECT_TRUE(api->is_logged_in());  // the kept token counts at once
  ASSERT_TRUE(pump([&] { return api->access_token == "A2"; }));
  auto req = service.last("POST", "/auth/refresh");
  ASSERT_TRUE(req);
  // The refresh still carries the old access token in its header, while the refresh token travels
  // in the body.
  EXPECT_EQ(req->header("Authorization"), "Bearer A1");
  EXPECT_EQ(json::parse(req->body), (json{{"refresh_token", "R1"}}));
  EXPECT_EQ(api->refresh_token, "R1");  // a refresh never replaces it
  EXPECT_EQ(token("access_token"), "A2");
  EXPECT_EQ(token("refresh_token"), "R1");
}

// Separates two failures: a refusal is the service's verdict on the tokens and clears them in
// memory and store, while a failed connection says nothing about them and must not log the player
// out.
TEST_F(AccountFixture, RefusedRefreshLogsOutButAnUnreachableServiceKeepsTheTokens) {
  service.envelope("POST", "/auth/refresh", false, "Token expired", json::object(), 401);
  make_client([](vz::MemoryCredentialStore& s) {
    s.store("access_token", "A1");
    s.store("refresh_token", "R1");
  });
  ASSERT_TRUE(pump([&] { return !api->is_logged_in(); }));
  EXPECT_EQ(api->refresh_token, "");
  EXPECT_TRUE(store->values().empty());

  // Service down: both tokens stay.
  api->access_token = "A1";
  // Set by hand because the refusal above has emptied both the client and the store.
  api->refresh_token = "R1";
  service.stop();
  int done = 0;
  api->request_completed.connect([&](std::string, bool, vz::Variant) { ++done; });
  api->refresh_access_token();
  // The tokens would look right even before the attempt ends, so the test waits for its completion
  // before checking them.
  ASSERT_TRUE(pump([&] { return done == 1; }));
  EXPECT_EQ(api->access_token, "A1");
  EXPECT_EQ(api->refresh_token, "R1");
}

TEST_F(AccountFixture, NoRefreshTokenMeansNoRefreshRequest) {
  make_client([](vz::MemoryCredentialStore& s) { s.store("access_token", "A1"); });
  // The condition is never true, so this just runs frames for 50 ms to give an unwanted request
  // time to show up. The result is false by design.
  pump([] { return false; }, 50);
  EXPECT_EQ(service.request_count(), 0u);
  EXPECT_TRUE(api->is_logged_in());
}

// No frame runs between logout and the checks, so the clearing must happen inside the call. The
// request goes out with the old tokens all the same, which means they have to be taken into it
// before they are cleared.
TEST_F(AccountFixture, LogoutSendsTheTokensThenClearsThemAtOnce) {
  service.envelope("POST", "/auth/logout", true);
  make_client([](vz::MemoryCredentialStore& s) { s.store("access_token", "A1"); });
  // Not put in the store, since a stored refresh token would make the client send a refresh at
  // start.
  api->refresh_token = "R1";
  api->user_data = kUser;
  api->logout();
  EXPECT_FALSE(api->is_logged_in());
  EXPECT_EQ(api->refresh_token, "");
  EXPECT_TRUE(api->user_data.empty());
  EXPECT_TRUE(store->values().empty());
  ASSERT_TRUE(pump([&] { return service.last("POST", "/auth/logout").has_value(); }));
  auto req = service.last("POST", "/auth/logout");
  EXPECT_EQ(req->header("Authorization"), "Bearer A1");
  EXPECT_EQ(json::parse(req->body), (json{{"refresh_token", "R1"}}));
}

// The reply's data replaces user_data, and request_completed is the one signal expected. The
// request itself has an empty body.
TEST_F(AccountFixture, GetMeKeepsTheUserRecordAndSignalsNothingElse) {
  service.envelope("GET", "/auth/me", true, "", kUser);
  make_client();
  ClientEvents ev(*api);
  api->get_me();
  ASSERT_TRUE(pump([&] { return !ev.completed.empty(); }));
  EXPECT_EQ(service.last("GET", "/auth/me")->body, "");
  EXPECT_EQ(api->user_data, kUser);
  EXPECT_EQ(ev.order, (std::vector<std::string>{"request_completed"}));
}

// Covers the move from the old token file to the credential store. The tokens must reach memory
// and the file must go even if the store refuses the write; the player then stays logged in for
// this run, but nothing is kept for the next.
TEST_F(AccountFixture, LegacyTokenFileIsTakenOverOnceAndDeletedEvenWhenTheStoreFails) {
  for (bool store_fails : {false, true}) {
    SCOPED_TRACE(store_fails ? "store fails" : "store works");
    {
      std::ofstream f(user_dir.file("auth.cfg"));
      f << "[auth]\naccess_token=\"LA\"\nrefresh_token=\"LR\"\n";
    }
    // A new tree and client for each pass, because the file is read when the client enters the
    // tree.
    vz::SceneTree t;
    t.os().quiet = true;
    auto c = std::make_unique<game::APIClient>();
    c->base_url_override = "http://127.0.0.1:1/api";  // nothing listens; the refresh just fails
    auto s = std::make_unique<vz::MemoryCredentialStore>();
    s->fail_writes = store_fails;
    // Ownership moves to the client on the next line; this pointer keeps the store in reach for
    // the check at the end.
    auto* sp = s.get();
    c->credential_store = std::move(s);
    auto* client = t.get_root()->add_child(std::move(c));
    EXPECT_EQ(client->access_token, "LA");
    EXPECT_EQ(client->refresh_token, "LR");
    EXPECT_FALSE(vz::files::exists("user://auth.cfg"));
    EXPECT_EQ(sp->load("refresh_token").value_or(""), store_fails ? "" : "LR");
  }
  // Tokens already in the store win, and the clear-text copy still goes.
  {
    std::ofstream f(user_dir.file("auth.cfg"));
    f << "[auth]\naccess_token=\"LA\"\n";
  }
  // Here both sources hold an access token. The stored KA wins over LA from the file, and the file
  // is deleted although nothing was taken from it.
  make_client([](vz::MemoryCredentialStore& s) { s.store("access_token", "KA"); });
  EXPECT_EQ(api->access_token, "KA");
  EXPECT_FALSE(vz::files::exists("user://auth.cfg"));
}

// The 100 ms delay and the lack of any frame between the calls and the counts keep all six
// requests open at once: five fill the pool and the sixth gets a temporary object.
TEST_F(AccountFixture, SixCallsUseTheFivePoolObjectsAndOneTemporary) {
  service.envelope("GET", "/shop", true, "", json::object(), 200, 100);
  make_client();
  int done = 0;
  // Counts successes only, so a failed call would leave the total short and make the pump below
  // time out.
  api->request_completed.connect([&](std::string, bool ok, vz::Variant) { done += ok ? 1 : 0; });
  for (int i = 0; i < 6; ++i) api->get_shop();
  EXPECT_EQ(api->get_pool_size(), 5);
  EXPECT_EQ(api->get_busy_pool_count(), 5);
  EXPECT_EQ(api->get_temporary_request_count(), 1);
  ASSERT_TRUE(pump([&] { return done == 6; }));
  // One more frame before the counts are read, so that clean-up need not be finished by the time
  // the last signal arrives.
  tree.step(0.0);
  EXPECT_EQ(api->get_temporary_request_count(), 0);
  EXPECT_EQ(api->get_busy_pool_count(), 0);
  api->get_shop();
  EXPECT_EQ(api->get_busy_pool_count(), 1);
  EXPECT_EQ(api->get_temporary_request_count(), 0);
  // Waits for the seventh call as well, so that no request is still open when done, which the
  // callback refers to, goes out of scope.
  ASSERT_TRUE(pump([&] { return done == 7; }));
}

// `path` and `query` as the service decodes them; `endpoint` as the client
// reports it, encoding and all.
struct EndpointCase {
  std::function<void(game::APIClient&)> call;
  // path starts with the /api of the base address, which endpoint leaves out. The double lists
  // query fields by name: the leaderboard call sends type, page, limit and is recorded as limit,
  // page, type.
  std::string method, path, query, endpoint;
  // Null differs from an empty object: join_clan sends no body at all, while quick_play without a
  // mode sends {}.
  json body;  // null: empty body
};

// The table also pins how empty arguments and defaults behave. An empty mode is left out, so ("",
// "US") gives only region=US, whereas create_clan sends an empty description; pages default to 1
// and the leaderboard limit to 50.
TEST_F(AccountFixture, EndpointMethodsBuildTheirPathsAndBodies) {
  std::vector<EndpointCase> cases = {
      {[](auto& a) { a.get_servers(); }, "GET", "/api/servers", "", "/servers", nullptr},
      {[](auto& a) { a.get_servers("ctf", "EU"); }, "GET", "/api/servers", "mode=ctf&region=EU",
       "/servers?mode=ctf&region=EU", nullptr},
      {[](auto& a) { a.get_recommended_server("", "US"); }, "GET", "/api/servers/recommended", "region=US",
       "/servers/recommended?region=US", nullptr},
      {[](auto& a) { a.quick_play(); }, "POST", "/api/servers/quickplay", "", "/servers/quickplay", json::object()},
      {[](auto& a) { a.quick_play("ctf"); }, "POST", "/api/servers/quickplay", "", "/servers/quickplay",
       json{{"game_mode", "ctf"}}},
      {[](auto& a) { a.search_clans("a b/c"); }, "GET", "/api/clans/search", "q=a b/c",
       "/clans/search?q=a%20b%2Fc",
       nullptr},
      {[](auto& a) { a.join_clan(12); }, "POST", "/api/clans/12/join", "", "/clans/12/join", nullptr},
      {[](auto& a) { a.create_clan("Wolves", "WLF"); }, "POST", "/api/clans", "", "/clans",
       json{{"name", "Wolves"}, {"tag", "WLF"}, {"description", ""}}},
      {[](auto& a) { a.get_clan_rankings(); }, "GET", "/api/clans/rankings", "page=1", "/clans/rankings?page=1", nullptr},
      {[](auto& a) { a.server_heartbeat(3, 9); }, "POST", "/api/servers/3/heartbeat", "", "/servers/3/heartbeat",
       json{{"current_players", 9}}},
      {[](auto& a) { a.unregister_server(3); }, "DELETE", "/api/servers/3", "", "/servers/3", nullptr},
      {[](auto& a) { a.update_profile(json{{"bio", "x"}}); }, "PUT", "/api/users/me", "", "/users/me", json{{"bio", "x"}}},
      {[](auto& a) { a.get_leaderboard(); }, "GET", "/api/leaderboards", "limit=50&page=1&type=skill",
       "/leaderboards?type=skill&page=1&limit=50", nullptr},
      {[](auto& a) { a.get_ship_leaderboard(4, 2); }, "GET", "/api/leaderboards/ships/4", "page=2",
       "/leaderboards/ships/4?page=2", nullptr},
      {[](auto& a) { a.record_match(json{{"mode", "ctf"}, {"team_scores", {{"1", 3}, {"2", 1}}}}); }, "POST",
       "/api/matches", "", "/matches", json{{"mode", "ctf"}, {"team_scores", {{"1", 3}, {"2", 1}}}}},
      {[](auto& a) { a.equip_item("skin", "s1", false); }, "POST", "/api/users/me/inventory/equip", "",
       "/users/me/inventory/equip", json{{"item_type", "skin"}, {"item_id", "s1"}, {"equip", false}}},
      {[](auto& a) { a.respond_to_friend_request(7, true); }, "POST", "/api/users/me/friends/7/respond", "",
       "/users/me/friends/7/respond", json{{"accept", true}}},
      {[](auto& a) { a.remove_friend(7); }, "DELETE", "/api/users/me/friends/7", "", "/users/me/friends/7", nullptr},
      {[](auto& a) { a.purchase_item("ship", "5"); }, "POST", "/api/shop/purchase", "", "/shop/purchase",
       json{{"item_type", "ship"}, {"item_id", "5"}}},
  };
  make_client();
  for (auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // Drops the requests of the case before, so that exactly one is expected below. No replies are
    // set up for these paths, which is why the success flag is ignored.
    service.clear();
    std::vector<std::string> endpoints;
    auto conn = api->request_completed.connect([&](std::string e, bool, vz::Variant) { endpoints.push_back(e); });
    c.call(*api);
    ASSERT_TRUE(pump([&] { return !endpoints.empty(); }));
    // endpoints lives for one pass only, so its callback has to go before the next case starts.
    conn.disconnect();
    EXPECT_EQ(endpoints, (std::vector<std::string>{c.endpoint}));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, c.method);
    EXPECT_EQ(reqs[0].path, c.path);
    EXPECT_EQ(reqs[0].query, c.query);
    if (c.body.is_null()) EXPECT_EQ(reqs[0].body, "");
    else EXPECT_EQ(json::parse(reqs[0].body), c.body);
  }
}

// Covers the calls that return a task. Each failure comes back as an envelope with success false
// and a message, and the signal counter must stay at 0 through all of them.
TEST_F(AccountFixture, AwaitablePathReturnsEnvelopesAndNeverSignals) {
  make_client({}, /*timeout_ms=*/250);
  int signals = 0;
  api->request_completed.connect([&](std::string, bool, vz::Variant) { ++signals; });

  service.envelope("GET", "/galaxies/a b/server", true, "", json{{"host", "127.0.0.1"}, {"port", 7790}});
  json ok = await(api->get_galaxy_server_address("a b"));
  EXPECT_EQ(service.requests().back().path, "/api/galaxies/a b/server");  // arrived encoded, decoded here
  EXPECT_EQ(ok["data"]["port"], 7790);

  // On this path the status is put in front of the service's message. The login path reports the
  // message of a 401 bare.
  service.envelope("GET", "/galaxies", false, "Token expired", json::object(), 401);
  EXPECT_EQ(await(api->get_galaxies()), (json{{"success", false}, {"message", "HTTP 401: Token expired"}}));

  // With no JSON in the body there is no message to quote, so the text is made from the status
  // alone. The same kind of body with status 200 counts as a parse failure instead.
  service.reply("GET", "/galaxies", Reply{500, "oops", "text/plain"});
  EXPECT_EQ(await(api->get_galaxies())["message"], "HTTP error 500");

  service.reply("GET", "/galaxies", Reply{200, "not json", "text/plain"});
  EXPECT_EQ(await(api->get_galaxies())["message"], "Failed to parse JSON response");

  service.reply("GET", "/galaxies", Reply{200, "\"text\""});
  EXPECT_EQ(await(api->get_galaxies())["message"], "Unexpected response format");

  service.envelope("GET", "/galaxies", true, "", json::object(), 200, 800);
  EXPECT_EQ(await(api->get_galaxies())["message"], "Request timed out");

  // Comes last because the double does not answer again after this.
  service.stop();
  EXPECT_EQ(await(api->get_galaxy_server_address("x")),
            (json{{"success", false}, {"message", "Cannot connect to server"}}));
  EXPECT_EQ(signals, 0);
}

// Walks through login, refresh, a failing awaitable call, a refused registration and logout, then
// searches all output for four distinctive strings. The refresh follows the login because it needs
// the token from it.
TEST_F(AccountFixture, NoPasswordOrTokenReachesAnyLogLine) {
  const std::string password = "pw-SECRET-1", access = "tok-SECRET-A", refresh = "tok-SECRET-R",
                    access2 = "tok-SECRET-B";
  logger->print_lines = true;
  service.envelope("POST", "/auth/login", true, "", testing_support::AccountServiceDouble::auth_data(access, refresh, kUser));
  service.envelope("POST", "/auth/refresh", true, "", json{{"access_token", access2}});
  service.envelope("POST", "/auth/logout", true);
  service.envelope("POST", "/auth/register", false, "taken");
  // The body repeats the token in use at that point, so logging the text of a failed reply would
  // be caught too.
  service.reply("GET", "/galaxies", Reply{500, "{\"echo\":\"" + access2 + "\"}"});
  ::testing::internal::CaptureStdout();
  // Made after the capture begins, so that lines written at start-up are searched as well.
  make_client();
  int done = 0;
  api->request_completed.connect([&](std::string, bool, vz::Variant) { ++done; });
  api->login("nova", password);
  pump([&] { return done == 1; });
  api->refresh_access_token();
  pump([&] { return done == 2; });
  json g = await(api->get_galaxies());
  api->register_account("nova", "n@example.org", password);
  pump([&] { return done == 3; });
  api->logout();
  pump([&] { return done == 4; });
  std::string out = ::testing::internal::GetCapturedStdout();
  // The pumps above go unchecked; this total shows that all four signalling calls finished. The
  // awaitable call does not count.
  EXPECT_EQ(done, 4);
  EXPECT_NE(out.find("API request: POST"), std::string::npos);  // lines were captured
  std::string platform_log;
  for (auto& l : tree.os().errors()) platform_log += l + "\n";
  for (auto& l : tree.os().warnings()) platform_log += l + "\n";
  for (const std::string& secret : {password, access, refresh, access2}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(platform_log.find(secret), std::string::npos) << secret;
  }
}

// With no override set, the client derives the address from the platform flags. On the web the
// page's own protocol and host win even in a debug build, and if they are empty the production
// host is used.
TEST(APIClientBaseUrl, DebugUsesTheLocalServiceReleaseAndWebUseHttps) {
  struct Case {
    bool debug;
    bool web;
    std::string protocol, host, expected;
  };
  std::vector<Case> cases = {
      {true, false, "", "", "http://127.0.0.1:7600/api"},
      {false, false, "", "", std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/api"},
      {true, true, "https:", "play.example.org", "https://play.example.org/api"},
      // The page's host keeps its port.
      {false, true, "https:", "localhost:8443", "https://localhost:8443/api"},
      {false, true, "", "", std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/api"},
  };
  for (auto& c : cases) {
    vz::SceneTree t;
    t.os().quiet = true;
    t.os().set_feature("debug", c.debug);
    t.os().set_feature("release", !c.debug);
    t.os().set_feature("web", c.web);
    t.os().web_protocol = c.protocol;
    t.os().web_host = c.host;
    // The name without its port: the part before the colon, or the whole host when there is none.
    // The expected address with port 8443 shows that the client must build on web_host instead.
    t.os().web_hostname = c.host.substr(0, c.host.find(':'));
    auto client = std::make_unique<game::APIClient>();
    client->credential_store = std::make_unique<vz::MemoryCredentialStore>();
    auto* a = t.get_root()->add_child(std::move(client));
    EXPECT_EQ(a->get_api_base_url(), c.expected);
  }
}

// The list varies one thing at a time: another machine by number and by name, a host that merely
// begins like the loopback address, a user part before the host, and a scheme other than http.
TEST_F(AccountFixture, PlainHttpToAnotherMachineIsRefusedBeforeAnythingIsSent) {
  for (std::string base : {"http://10.1.2.3/api", "http://example.org:7600/api", "http://127.0.0.1.example.org/api",
                           "http://user@127.0.0.1/api", "ftp://127.0.0.1/api"}) {
    SCOPED_TRACE(base);
    vz::SceneTree t;
    t.os().quiet = true;
    auto client = std::make_unique<game::APIClient>();
    client->base_url_override = base;
    client->credential_store = std::make_unique<vz::MemoryCredentialStore>();
    auto* a = t.get_root()->add_child(std::move(client));
    std::vector<std::string> failed;
    bool completed = false;
    a->login_failed.connect([&](std::string e) { failed.push_back(e); });
    // Turns true only for a completion that reports failure; a success would leave it false.
    a->request_completed.connect([&](std::string, bool ok, vz::Variant) { completed = !ok; });
    a->login("nova", "pw");
    // Refused inside the call: no transfer was started.
    EXPECT_EQ(failed, (std::vector<std::string>{"HTTP request failed: 2"}));
    EXPECT_TRUE(completed);
    // The transfer extension may not exist when nothing has been sent, and its absence counts as
    // zero active transfers.
    EXPECT_EQ(t.find_extension<vz::HttpClient>() ? t.find_extension<vz::HttpClient>()->active_count() : 0u, 0u);
  }
}

}  // namespace
