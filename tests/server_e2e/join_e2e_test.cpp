// Pilots joining the real server executable over WebSocket, speaking the
// remote calls a client speaks: anonymous joins and their teams, tokens
// checked with a stand-in account service, the input rate limit, and a stop
// with pilots aboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"
#include "tests/server_e2e/server_e2e_support.h"
#include "tests/support/account_service_double.h"

using namespace std::chrono_literals;
using server_e2e::Server;
using testing_support::AccountServiceDouble;
using testing_support::Reply;
using vz::Variant;

namespace {

const char* const ANONYMOUS_CONFIG = R"({"api": {"enabled": false}, "security": {"require_auth": false}})";

std::string auth_config(const std::string& api_url) {
  return R"({"api": {"enabled": true, "base_url": ")" + api_url + R"("}, "security": {"require_auth": true}})";
}

// A headless pilot: answers the authentication request with its token and
// keeps every call the server sends (snapshots only counted).
class Pilot {
 public:
  explicit Pilot(int port, std::string token = "anonymous") : token_(std::move(token)) {
    peer_.server_disconnected.connect([this] { gone = true; });
    peer_.connection_failed.connect([this] { gone = true; });
    peer_.packet_received.connect([this](int, const std::string& frame) { on_frame(frame); });
    peer_.create_client("ws://127.0.0.1:" + std::to_string(port) + "/");
  }
  void poll() {
    peer_.poll();
    if (id_ == 0) id_ = peer_.get_unique_id();
  }
  void leave() { peer_.close(); }
  // Kept once learnt: the transport forgets it when the link goes.
  int id() const { return id_; }
  std::string name() const { return "Player_" + std::to_string(id()); }

  // The argument lists of every call to `method`, in arrival order.
  std::vector<Variant> received(const std::string& method) const {
    std::vector<Variant> out;
    for (auto& [m, args] : calls_)
      if (m == method) out.push_back(args);
    return out;
  }
  bool has(const std::string& method) const { return !received(method).empty(); }
  // Its full game state and the notice of its own join have arrived.
  bool joined() const { return has("_send_game_state") && has("_notify_player_joined"); }
  Variant game_state() const {
    auto states = received("_send_game_state");
    return states.empty() ? Variant() : states.front()[0];
  }

  void send_input(long long seq) {
    Variant record = {{"seq", seq},          {"time", seq * 16},     {"thrust", 0.5},
                      {"rotation", 0.0},     {"fire_bullet", false}, {"fire_bomb", false}};
    send("NetworkManager", "send_player_input", Variant::array({record}));
  }

  void send_chat(const std::string& text) {
    send("NetworkManager", "send_chat_message", Variant::array({text, 0}));
  }
  // Every call it was sent, by method name.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (auto& [m, args] : calls_) out.push_back(m);
    return out;
  }

  bool gone = false;
  long long snapshots = 0;

 private:
  void send(const std::string& path, const std::string& method, const Variant& args) {
    peer_.put_packet(vz::MultiplayerPeer::SERVER_ID,
                     std::make_shared<const std::string>(vz::Multiplayer::encode_call(path, method, args)),
                     vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE);
  }
  void on_frame(const std::string& frame) {
    if (id_ == 0) id_ = peer_.get_unique_id();
    for (const Variant& call : vz::Multiplayer::decode_frame(frame)) {
      if (!call.is_array() || call.size() != 3 || !call[1].is_string()) continue;
      const std::string method = call[1];
      if (method == "sync_game_state") {
        ++snapshots;
        continue;
      }
      calls_.emplace_back(method, call[2]);
      // An empty token: a link that never authenticates.
      if (method == "_request_auth" && !token_.empty()) send("Server", "authenticate", Variant::array({token_}));
    }
  }

  std::string token_;
  int id_ = 0;
  std::vector<std::pair<std::string, Variant>> calls_;
  vz::WebSocketClientPeer peer_;
};

// Polls the pilots and reads the server's output until `done` holds.
bool pump_until(Server& s, std::initializer_list<Pilot*> pilots, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = 15s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    for (Pilot* p : pilots) p->poll();
    s.process->output();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

bool printed(Server& s, const std::string& text) { return s.process->output().find(text) != std::string::npos; }

TEST(ServerJoinE2E, AnonymousPilotsAlternateTeamsAndHearOfEachOther) {
  Server s({}, ANONYMOUS_CONFIG);
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();

  Pilot a(port);
  ASSERT_TRUE(pump_until(s, {&a}, [&] { return a.joined(); })) << s.process->output();
  const Variant first = a.game_state();
  EXPECT_EQ(first["map"], "arena_01");
  EXPECT_EQ(first["mode"], "deathmatch");
  ASSERT_EQ(first["players"].size(), 1u) << first.dump();
  EXPECT_EQ(first["players"][std::to_string(a.id())]["username"], a.name());
  EXPECT_EQ(first["players"][std::to_string(a.id())]["team"], 1);
  EXPECT_EQ(first["players"][std::to_string(a.id())]["ship_id"], 1);

  Pilot b(port);
  ASSERT_TRUE(pump_until(s, {&a, &b}, [&] {
    return b.has("_notify_player_joined") && a.received("_notify_player_joined").size() >= 2;
  }))
      << s.process->output();
  // The newcomer's state lists both, each on its team.
  const Variant second = b.game_state()["players"];
  ASSERT_EQ(second.size(), 2u) << second.dump();
  EXPECT_EQ(second[std::to_string(a.id())]["team"], 1);
  EXPECT_EQ(second[std::to_string(b.id())]["team"], 2);
  EXPECT_EQ(second[std::to_string(b.id())]["username"], b.name());
  // The joined notice goes to every pilot, the newcomer included.
  EXPECT_EQ(a.received("_notify_player_joined"),
            (std::vector<Variant>{Variant::array({a.id(), a.name(), 1}), Variant::array({b.id(), b.name(), 2})}));
  EXPECT_EQ(b.received("_notify_player_joined"), std::vector<Variant>{Variant::array({b.id(), b.name(), 2})});

  Pilot c(port);
  ASSERT_TRUE(pump_until(s, {&a, &b, &c}, [&] { return c.joined(); }));
  EXPECT_EQ(c.game_state()["players"][std::to_string(c.id())]["team"], 1);

  // A pilot who leaves is announced and frees its place on its team.
  const int b_id = b.id();
  const std::string b_name = b.name();
  b.leave();
  ASSERT_TRUE(pump_until(s, {&a, &c}, [&] { return a.has("_notify_player_left"); })) << s.process->output();
  EXPECT_EQ(a.received("_notify_player_left"), std::vector<Variant>{Variant::array({b_id, b_name})});
  Pilot d(port);
  ASSERT_TRUE(pump_until(s, {&a, &c, &d}, [&] { return d.joined(); }));
  EXPECT_EQ(d.game_state()["players"].size(), 3u);
  EXPECT_EQ(d.game_state()["players"][std::to_string(d.id())]["team"], 2);

  EXPECT_TRUE(printed(s, "[INFO] Player disconnected: " + b_name + " (peer_id=" + std::to_string(b_id) + ")"));
  for (Pilot* p : {&a, &c, &d})
    EXPECT_TRUE(printed(s, "[INFO] Player authenticated: " + p->name() + " (peer_id=" + std::to_string(p->id()) + ")"));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

const char* const SERVER_KEY = "vz-e2e-server-key-5e1f";

bool bearer_with_key(const testing_support::RecordedRequest& r) {
  return r.header("Authorization") == std::string("Bearer ") + SERVER_KEY;
}

void expect_key_unprinted(Server& s) {
  EXPECT_EQ(s.process->output().find(SERVER_KEY), std::string::npos);
  EXPECT_EQ(s.log_file().find(SERVER_KEY), std::string::npos);
}

TEST(ServerAuthE2E, TokensAreValidatedWithTheAccountService) {
  AccountServiceDouble accounts;
  accounts.reply("POST", "/servers/register", Reply{});
  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "ace", "user_id": 42, "clan_tag": "VZ"})"});
  Server s({}, auth_config(accounts.base_url()), {{"VIRIVEZIR_API_KEY", SERVER_KEY}});
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  EXPECT_TRUE(printed(s, "[WARN] API base URL uses plain http on this machine; use https in production"));

  Pilot ace(port, "good-token");
  ASSERT_TRUE(pump_until(s, {&ace}, [&] { return ace.joined(); })) << s.process->output();
  EXPECT_EQ(ace.game_state()["players"][std::to_string(ace.id())]["username"], "ace");
  EXPECT_EQ(ace.received("_notify_player_joined"), std::vector<Variant>{Variant::array({ace.id(), "ace", 1})});
  EXPECT_TRUE(printed(s, "[INFO] Player authenticated: ace (peer_id=" + std::to_string(ace.id()) + ")"));
  auto validate = accounts.last("POST", "/auth/validate");
  ASSERT_TRUE(validate);
  EXPECT_TRUE(bearer_with_key(*validate)) << validate->header("Authorization");
  EXPECT_EQ(validate->header("Content-Type"), "application/json");
  EXPECT_EQ(Variant::parse(validate->body), Variant({{"token", "good-token"}}));

  // Whatever is not a 200 answer naming the user refuses the pilot.
  const std::vector<Reply> refusals = {
      Reply{401, R"({"username": "ace", "user_id": 42})"},
      Reply{200, R"({"username": "ace"})"},
      Reply{200, "not json"},
  };
  for (const Reply& refusal : refusals) {
    SCOPED_TRACE(std::to_string(refusal.status) + " " + refusal.body);
    accounts.reply("POST", "/auth/validate", refusal);
    Pilot stale(port, "stale-token");
    ASSERT_TRUE(pump_until(s, {&ace, &stale}, [&] { return stale.gone; })) << s.process->output();
    EXPECT_EQ(stale.received("_notify_kick"), std::vector<Variant>{Variant::array({"Authentication failed: Invalid token"})});
    EXPECT_FALSE(stale.has("_send_game_state"));
    EXPECT_EQ(Variant::parse(accounts.last("POST", "/auth/validate")->body)["token"], "stale-token");
    EXPECT_TRUE(printed(s, "[INFO] Kicking player peer_id=" + std::to_string(stale.id()) +
                               ": Authentication failed: Invalid token"));
  }
  // The refused never joined in the eyes of the one who did.
  EXPECT_EQ(ace.received("_notify_player_joined").size(), 1u);
  EXPECT_FALSE(ace.gone);

  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
  expect_key_unprinted(s);
}

// The ship comes from the account service's record, never from the pilot:
// an owned choice is flown and announced to the others before the join; a
// choice the record does not back flies the Warbird.
TEST(ServerAuthE2E, PilotsFlyTheShipTheirAccountOwnsAndEquips) {
  AccountServiceDouble accounts;
  accounts.reply("POST", "/servers/register", Reply{});
  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "ace", "user_id": 42,
      "ships": [{"ship_id": 1}, {"ship_id": 4}], "equipped_ship": 4})"});
  Server s({}, auth_config(accounts.base_url()), {{"VIRIVEZIR_API_KEY", SERVER_KEY}});
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  Pilot ace(port, "ace-token");
  ASSERT_TRUE(pump_until(s, {&ace}, [&] { return ace.joined(); })) << s.process->output();
  EXPECT_EQ(ace.game_state()["players"][std::to_string(ace.id())]["ship_id"], 4);

  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "bo", "user_id": 43,
      "ships": [{"ship_id": 1}], "equipped_ship": 8})"});
  Pilot bo(port, "bo-token");
  ASSERT_TRUE(pump_until(s, {&ace, &bo}, [&] { return bo.joined() && ace.received("_notify_player_joined").size() == 2; }))
      << s.process->output();
  const Variant players = bo.game_state()["players"];
  EXPECT_EQ(players[std::to_string(ace.id())]["ship_id"], 4);
  EXPECT_EQ(players[std::to_string(bo.id())]["ship_id"], 1);
  // The one already in hears the newcomer's ship first, then its join.
  const std::vector<std::string> calls = ace.methods();
  auto at = [&](const std::string& m) { return std::find(calls.rbegin(), calls.rend(), m) - calls.rbegin(); };
  EXPECT_EQ(ace.received("_notify_player_ship").back(), Variant::array({bo.id(), 1}));
  EXPECT_GT(at("_notify_player_ship"), at("_notify_player_joined"));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

TEST(ServerAuthE2E, WithoutAKeyNothingIsAskedAndThePilotIsRefused) {
  AccountServiceDouble accounts;
  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "ace", "user_id": 42})"});
  // Empty counts as unset, whatever the test runner's environment holds.
  Server s({}, auth_config(accounts.base_url()), {{"VIRIVEZIR_API_KEY", ""}});
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  Pilot p(port, "good-token");
  ASSERT_TRUE(pump_until(s, {&p}, [&] { return p.gone; })) << s.process->output();
  EXPECT_EQ(p.received("_notify_kick"), std::vector<Variant>{Variant::array({"Authentication failed: Invalid token"})});
  EXPECT_FALSE(p.has("_send_game_state"));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
  EXPECT_TRUE(printed(s, "[WARN] No API server key configured, skipping registration"));
  // Neither registration, validation nor unregistration went out.
  EXPECT_EQ(accounts.request_count(), 0u);
}

// Links that never authenticate learn nothing of the game (no snapshots,
// joins or chat), take no player slot, and have a small waiting room of
// their own per address; chat is rate-limited per pilot.
TEST(ServerDoorE2E, UnauthenticatedLinksHearNothingAndHoldNoSlots) {
  Server s({"--max-players=3"}, R"({"api": {"enabled": false}, "security": {"require_auth": false,
      "max_pending_per_address": 4, "max_chat_rate": 5}})");
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  Pilot silent1(port, ""), silent2(port, ""), silent3(port, "");
  ASSERT_TRUE(pump_until(s, {&silent1, &silent2, &silent3}, [&] {
    return silent1.has("_request_auth") && silent2.has("_request_auth") && silent3.has("_request_auth");
  })) << s.process->output();

  // Three links waiting do not fill a three-pilot server.
  Pilot a(port);
  ASSERT_TRUE(pump_until(s, {&silent1, &silent2, &silent3, &a}, [&] { return a.joined(); })) << s.process->output();
  Pilot b(port);
  ASSERT_TRUE(pump_until(s, {&silent1, &silent2, &silent3, &a, &b}, [&] { return b.joined(); }))
      << s.process->output();
  // The waiting room of one address holds four: the fifth link is sent away.
  Pilot silent4(port, "");
  ASSERT_TRUE(pump_until(s, {&silent4}, [&] { return silent4.has("_request_auth"); })) << s.process->output();
  Pilot silent5(port, "");
  ASSERT_TRUE(pump_until(s, {&silent5}, [&] { return silent5.gone; })) << s.process->output();
  EXPECT_EQ(silent5.received("_notify_kick"), std::vector<Variant>{Variant::array({"Server busy, try again shortly"})});

  std::initializer_list<Pilot*> all = {&silent1, &silent2, &silent3, &silent4, &a, &b};
  for (int i = 0; i < 40; ++i) a.send_chat("spam " + std::to_string(i));
  ASSERT_TRUE(pump_until(s, all, [&] { return b.received("_broadcast_chat").size() >= 5 && b.snapshots > 10; }));
  pump_until(s, all, [] { return false; }, 500ms);
  EXPECT_EQ(b.received("_broadcast_chat").size(), 5u);
  EXPECT_TRUE(printed(s, "[WARN] Chat rate limit exceeded for peer_id=" + std::to_string(a.id())));

  for (Pilot* silent : {&silent1, &silent2, &silent3, &silent4}) {
    EXPECT_EQ(silent->methods(), std::vector<std::string>{"_request_auth"});
    EXPECT_EQ(silent->snapshots, 0);
  }
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

TEST(ServerInputE2E, AFloodingPilotIsRateLimitedWhileTheOtherIsServed) {
  Server s({}, R"({"api": {"enabled": false}, "security": {"require_auth": false, "max_input_rate": 20}})");
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  Pilot flooder(port), steady(port);
  ASSERT_TRUE(pump_until(s, {&flooder, &steady}, [&] {
    return flooder.joined() && steady.joined() && steady.snapshots > 0;
  })) << s.process->output();
  const std::string flooder_line = "[WARN] Rate limit exceeded for peer_id=" + std::to_string(flooder.id());
  const std::string steady_line = "Rate limit exceeded for peer_id=" + std::to_string(steady.id());

  // Within the rate for one pilot, five times past it for the other.
  for (int seq = 1; seq <= 15; ++seq) steady.send_input(seq);
  for (int seq = 1; seq <= 100; ++seq) flooder.send_input(seq);
  ASSERT_TRUE(pump_until(s, {&flooder, &steady}, [&] { return printed(s, flooder_line + ": "); }))
      << s.process->output();
  // One line when the limit is first passed, the count when the window closes.
  std::smatch m;
  const std::string out = s.process->output();
  EXPECT_LT(out.find(flooder_line + "\n"), out.find(flooder_line + ": "));
  ASSERT_TRUE(std::regex_search(out, m, std::regex("Rate limit exceeded for peer_id=" + std::to_string(flooder.id()) +
                                                   R"(: (\d+) inputs dropped)")))
      << out;
  EXPECT_GT(std::stoi(m[1]), 0);
  EXPECT_LE(std::stoi(m[1]), 80);

  // The other pilot is still served: snapshots keep coming, nobody is dropped.
  const long long before = steady.snapshots;
  ASSERT_TRUE(pump_until(s, {&flooder, &steady}, [&] { return steady.snapshots >= before + 30; }));
  EXPECT_FALSE(steady.gone);
  EXPECT_FALSE(flooder.gone);
  EXPECT_FALSE(printed(s, steady_line));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

TEST(ServerStopE2E, PilotsAboardAreToldAndTheServerUnregisters) {
  AccountServiceDouble accounts;
  accounts.reply("POST", "/servers/register", Reply{});
  accounts.reply("POST", "/servers/unregister", Reply{});
  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "ace", "user_id": 42})"});
  Server s({"--name=Stop Test"}, auth_config(accounts.base_url()), {{"VIRIVEZIR_API_KEY", SERVER_KEY}});
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  ASSERT_TRUE(s.process->wait_for_output("[INFO] Registered with master server")) << s.process->output();
  auto reg = accounts.last("POST", "/servers/register");
  ASSERT_TRUE(reg);
  EXPECT_TRUE(bearer_with_key(*reg));
  const Variant reg_body = Variant::parse(reg->body);
  EXPECT_EQ(reg_body["name"], "Stop Test");
  EXPECT_EQ(reg_body["port"], port);

  Pilot ace(port, "t1");
  ASSERT_TRUE(pump_until(s, {&ace}, [&] { return ace.joined(); })) << s.process->output();
  accounts.reply("POST", "/auth/validate", Reply{200, R"({"username": "bee", "user_id": 43})"});
  Pilot bee(port, "t2");
  ASSERT_TRUE(pump_until(s, {&ace, &bee}, [&] { return bee.joined(); })) << s.process->output();

  s.process->write("stop\n");
  ASSERT_TRUE(pump_until(s, {&ace, &bee}, [&] { return ace.gone && bee.gone; })) << s.process->output();
  EXPECT_EQ(s.process->wait(20s), 0);
  for (Pilot* p : {&ace, &bee}) {
    EXPECT_EQ(p->received("_notify_kick"), std::vector<Variant>{Variant::array({"Server shutting down"})});
    EXPECT_TRUE(printed(s, "[INFO] Kicking player peer_id=" + std::to_string(p->id()) + ": Server shutting down"));
  }
  auto unreg = accounts.last("POST", "/servers/unregister");
  ASSERT_TRUE(unreg) << s.process->output();
  EXPECT_TRUE(bearer_with_key(*unreg));
  // It names its port: the service may list several servers of one machine.
  EXPECT_EQ(unreg->header("Content-Type"), "application/json");
  EXPECT_EQ(Variant::parse(unreg->body), (Variant{{"port", port}}));
  expect_key_unprinted(s);
}

}  // namespace
