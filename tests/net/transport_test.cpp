#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include <httplib.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"
#include "engine/net/websocket_server_peer.h"
#include "engine/os/platform.h"
#include "tests/support/pump.h"

using namespace vz;

namespace {

struct Call {
  std::string method;
  int sender;
  Variant args;
};

// A root node named like the game's service, with one method of each kind.
struct Service : Node {
  Service() : Node("NetworkManager") {}
  std::vector<Call> calls;
};

struct Side {
  SceneTree tree;
  Multiplayer& mp = tree.extension<Multiplayer>();
  Service* svc = nullptr;
  std::vector<std::string> log;
  std::vector<int> connected, disconnected;
  int to_server = 0, failed = 0, server_lost = 0;

  Side() {
    tree.os().quiet = true;
    svc = tree.get_root()->add_child(std::make_unique<Service>());
    auto reg = [this](const std::string& m, Multiplayer::RpcConfig cfg) {
      mp.register_rpc(svc, m, std::move(cfg), [this, m](const Variant& a) {
        svc->calls.push_back({m, mp.get_remote_sender_id(), a});
      });
    };
    using M = Multiplayer;
    reg("notify", {M::RPC_MODE_AUTHORITY, MultiplayerPeer::TRANSFER_MODE_RELIABLE, {M::ARG_STRING}});
    reg("submit", {M::RPC_MODE_ANY_PEER, MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, {M::ARG_INT, M::ARG_STRING}});
    reg("chat", {M::RPC_MODE_ANY_PEER, MultiplayerPeer::TRANSFER_MODE_RELIABLE, {M::ARG_STRING, M::ARG_INT}, true});
    reg("aim", {M::RPC_MODE_ANY_PEER, MultiplayerPeer::TRANSFER_MODE_RELIABLE, {M::ARG_VECTOR3, M::ARG_NUMBER}});
    reg("state", {M::RPC_MODE_AUTHORITY, MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED, {M::ARG_BINARY}});
    mp.log_message.connect([this](const std::string& s) { log.push_back(s); });
    mp.peer_connected.connect([this](int id) { connected.push_back(id); });
    mp.peer_disconnected.connect([this](int id) { disconnected.push_back(id); });
    mp.connected_to_server.connect([this] { ++to_server; });
    mp.connection_failed.connect([this] { ++failed; });
    mp.server_disconnected.connect([this] { ++server_lost; });
  }
  int count(const std::string& method) const {
    int n = 0;
    for (auto& c : svc->calls) n += c.method == method;
    return n;
  }
};

struct Arena : ::testing::Test {
  Side server, a, b;
  std::shared_ptr<WebSocketServerPeer> host = std::make_shared<WebSocketServerPeer>();
  std::shared_ptr<WebSocketClientPeer> ca = std::make_shared<WebSocketClientPeer>();
  std::shared_ptr<WebSocketClientPeer> cb = std::make_shared<WebSocketClientPeer>();
  int port = 0;

  void SetUp() override {
    host->max_queued_bytes = 256 * 1024;
    ASSERT_EQ(host->create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
    port = host->get_bound_port();
    ASSERT_GT(port, 0);
    server.mp.set_multiplayer_peer(host);
    std::string url = "ws://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(ca->create_client(url), MultiplayerPeer::OK);
    ASSERT_EQ(cb->create_client(url), MultiplayerPeer::OK);
    a.mp.set_multiplayer_peer(ca);
    b.mp.set_multiplayer_peer(cb);
    ASSERT_TRUE(testing_support::pump(
        [&] { return a.to_server && b.to_server && server.connected.size() == 2; }, 0.0, server, a, b));
  }
  bool settle(const std::function<bool()>& done) { return testing_support::pump(done, 0.0, server, a, b); }
  int id_a() const { return ca->get_unique_id(); }
  int id_b() const { return cb->get_unique_id(); }
};

TEST_F(Arena, PeersGetUniqueIdsMeasureRoundTripsAndSeeDisconnects) {
  EXPECT_EQ(server.mp.get_unique_id(), 1);
  EXPECT_TRUE(server.mp.is_server());
  EXPECT_GE(id_a(), 2);
  EXPECT_GE(id_b(), 2);
  EXPECT_NE(id_a(), id_b());
  std::vector<int> ids = server.connected;
  std::sort(ids.begin(), ids.end());
  std::vector<int> expect{id_a(), id_b()};
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(ids, expect);
  // A client hears of the server once, and of its own connection once.
  EXPECT_EQ(a.connected, std::vector<int>{1});
  EXPECT_EQ(a.to_server, 1);
  EXPECT_EQ(a.mp.get_peers(), std::vector<int>{1});

  EXPECT_TRUE(settle([&] {
    return host->get_peer_rtt_ms(id_a()) >= 0 && host->get_peer_rtt_ms(id_b()) >= 0 && ca->get_peer_rtt_ms(1) >= 0;
  }));
  EXPECT_EQ(host->get_peer_rtt_ms(12345), -1);

  // A client leaves: the server hears it once.
  int gone = id_a();
  a.mp.set_multiplayer_peer(nullptr);
  ca->close();
  EXPECT_TRUE(settle([&] { return !server.disconnected.empty(); }));
  EXPECT_EQ(server.disconnected, std::vector<int>{gone});
  EXPECT_EQ(a.server_lost, 0);  // our own close is no loss

  // The server closes a client: both ends hear it, and its late frames are not delivered.
  int kicked = id_b();
  b.mp.rpc(1, "NetworkManager", "submit", Variant::array({1, "late"}));
  host->disconnect_peer(kicked, "Server full");
  EXPECT_FALSE(host->has_peer(kicked));
  EXPECT_TRUE(settle([&] { return b.server_lost == 1 && server.disconnected.size() == 2; }));
  EXPECT_EQ(server.disconnected.back(), kicked);
  EXPECT_EQ(b.disconnected, std::vector<int>{1});
  EXPECT_EQ(server.count("submit"), 0);
  EXPECT_EQ(cb->get_connection_status(), MultiplayerPeer::CONNECTION_DISCONNECTED);
  EXPECT_EQ(cb->get_last_error(), "closed: Server full");
  EXPECT_TRUE(server.mp.get_peers().empty());
}

TEST_F(Arena, CallsAreRoutedByPathAndMethodWithTheSender) {
  EXPECT_EQ(a.mp.rpc(1, "NetworkManager", "submit", Variant::array({7, "hi \xc3\xa9 \xf0\x9f\x9a\x80"})), Multiplayer::OK);
  EXPECT_EQ(b.mp.rpc(1, "NetworkManager", "aim", Variant::array({Variant::array({1.0, 2.0, 3.5}), 2})), Multiplayer::OK);
  ASSERT_TRUE(settle([&] { return server.svc->calls.size() == 2; }));
  for (auto& c : server.svc->calls) {
    if (c.method == "submit") {
      EXPECT_EQ(c.sender, id_a());
      EXPECT_EQ(c.args, Variant::array({7, "hi \xc3\xa9 \xf0\x9f\x9a\x80"}));
    } else {
      EXPECT_EQ(c.sender, id_b());
      EXPECT_DOUBLE_EQ(c.args[0][2].get<double>(), 3.5);
    }
  }
  EXPECT_EQ(server.mp.get_remote_sender_id(), 0);

  // To all, to all but one, to one.
  server.mp.rpc(Multiplayer::TARGET_ALL, "NetworkManager", "chat", Variant::array({"all", 0}));
  server.mp.rpc(-id_a(), "NetworkManager", "chat", Variant::array({"not a", 0}));
  server.mp.rpc(id_a(), "NetworkManager", "notify", Variant::array({"only a"}));
  ASSERT_TRUE(settle([&] { return a.svc->calls.size() == 2 && b.svc->calls.size() == 2; }));
  EXPECT_EQ(a.svc->calls[0].args[0], "all");
  EXPECT_EQ(a.svc->calls[1].args[0], "only a");
  EXPECT_EQ(b.svc->calls[1].args[0], "not a");
  for (auto* s : {&a, &b})
    for (auto& c : s->svc->calls) EXPECT_EQ(c.sender, 1);

  // A server-side method sent to a client runs nowhere; a mismatched local send is refused.
  server.mp.rpc(id_b(), "NetworkManager", "submit", Variant::array({1, "x"}));
  EXPECT_EQ(a.mp.rpc(1, "NetworkManager", "submit", Variant::array({"x"})), Multiplayer::ERR_INVALID_PARAMETER);
  EXPECT_TRUE(settle([&] { return b.mp.get_dropped_count(1) == 1; }));
  EXPECT_EQ(b.count("submit"), 0);
}

// The server's reliable calls of one frame reach a peer in one frame, in the
// order they were made; an unreliable call that the link would take closes
// what was gathered and goes in the same frame.
TEST_F(Arena, TheServersCallsOfAFrameTravelTogetherInOrder) {
  int frames = 0;
  ca->packet_received.connect([&](int, const std::string&) { ++frames; });
  for (int i = 0; i < 20; ++i) server.mp.rpc(id_a(), "NetworkManager", "notify", Variant::array({std::to_string(i)}));
  server.mp.rpc(id_a(), "NetworkManager", "state", Variant::array({Variant::binary({1, 2, 3})}));
  server.mp.rpc(Multiplayer::TARGET_ALL, "NetworkManager", "notify", Variant::array({"last"}));
  server.tree.step(0.0);  // the end of the server's frame sends what is left
  ASSERT_TRUE(settle([&] { return a.svc->calls.size() == 22 && b.svc->calls.size() == 1; }));
  EXPECT_EQ(frames, 2);  // the twenty with the unreliable one, then the last
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.svc->calls[i].args[0], std::to_string(i));
  EXPECT_EQ(a.svc->calls[20].method, "state");
  EXPECT_EQ(a.svc->calls[21].args[0], "last");
  EXPECT_EQ(b.svc->calls[0].args[0], "last");
  EXPECT_EQ(a.mp.get_dropped_count(1), 0);

  // A gathered frame decodes call by call for tools that read the wire.
  auto calls = Multiplayer::decode_frame(std::string("\x92") + Multiplayer::encode_call("A", "x", Variant::array()) +
                                         Multiplayer::encode_call("B", "y", Variant::array({1})));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1][0], "B");
  EXPECT_EQ(Multiplayer::decode_frame(Multiplayer::encode_call("A", "x", Variant::array())).size(), 1u);
  EXPECT_TRUE(Multiplayer::decode_frame("garbage").empty());
}

// A call is written piece by piece; peers read it as the one array the
// general MessagePack writer makes of it, whatever the widths inside.
TEST(FrameWriter, WritesACallAsTheGeneralWriterDoes) {
  const std::string long_path(40, 'p'), longer_method(300, 'm');
  Variant big = Variant::object();
  for (int i = 0; i < 20; ++i) big[std::to_string(i)] = {{"x", i * 0.5}, {"name", std::string(i, 'n')}};
  const struct {
    std::string path, method;
    Variant args;
  } cases[] = {
      {"NetworkManager", "state", Variant::array({Variant::binary(std::vector<std::uint8_t>(70000, 7))})},
      {long_path, longer_method, Variant::array({1, -1, 1e300, "é", nullptr, true})},
      {"N", "m", Variant::array({big, Variant::array({big})})},
      {"", "", Variant::array()},
      {"N", "m", Variant::object()},  // not arguments: sent as none
  };
  for (const auto& c : cases) {
    const Variant whole = Variant::array({c.path, c.method, c.args.is_array() ? c.args : Variant::array()});
    const std::vector<std::uint8_t> want = Variant::to_msgpack(whole);
    EXPECT_EQ(Multiplayer::encode_call(c.path, c.method, c.args), std::string(want.begin(), want.end()))
        << c.path.size() << " " << c.method.size();
  }
}

// The frame parser builds what the general MessagePack reader builds, down
// to the value types: every width of number, float32, binary and ext, and a
// repeated key (in a small map and a large one) replacing the first value in
// its place.
TEST(FrameParser, ReadsEveryValueAsTheGeneralReaderDoes) {
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
  };
  std::string large = bytes({0xDE, 0x00, 0x29});  // 41 pairs, "k0" repeated last
  for (int i = 0; i < 40; ++i) {
    const std::string k = std::string(1, 'k').append(std::to_string(i));
    large.push_back(static_cast<char>(0xA0 | k.size()));
    large.append(k).push_back(static_cast<char>(i));
  }
  large += bytes({0xA2, 'k', '0', 0xC3});
  const std::string args = bytes({0xDC, 0x00, 0x11,                     // 17 values
                                  0x05, 0xFF, 0xCC, 0xC8, 0xCD, 0x01, 0x00, 0xCE, 0, 0, 1, 0,
                                  0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // uint64 max
                                  0xD0, 0x80, 0xD1, 0x00, 0x05, 0xD2, 0xFF, 0xFF, 0xFF, 0xFE,
                                  0xD3, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xCA, 0x3F, 0xC0, 0x00, 0x00,                     // float32 1.5
                                  0xCB, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18,  // pi
                                  0xC4, 0x02, 0x01, 0x02,                           // bin8
                                  0xD5, 0x07, 0xAA, 0xBB,                           // fixext2, subtype 7
                                  0xC7, 0x01, 0xFE, 0x09,                           // ext8, subtype -2
                                  0x83, 0xA1, 'a', 0x01, 0xA1, 'b', 0xC0, 0xA1, 'a', 0xC2}) +
                           large;
  const std::string frame = bytes({0x93, 0xA1, 'N', 0xD9, 0x01, 'm'}) + args;
  const auto calls = Multiplayer::decode_frame(frame);
  ASSERT_EQ(calls.size(), 1u);
  const Variant expected = Variant::from_msgpack(frame);
  EXPECT_EQ(calls[0].dump(), expected.dump());
  const Variant& got = calls[0][2];
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].type(), expected[2][i].type());
    if (got[i].is_binary()) {
      EXPECT_EQ(got[i].get_binary().has_subtype(), expected[2][i].get_binary().has_subtype());
      EXPECT_EQ(got[i].get_binary().subtype(), expected[2][i].get_binary().subtype());
    }
  }
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[15].begin().key(), "a");
  EXPECT_EQ(got[15]["a"], false);
  EXPECT_EQ(got[16].size(), 40u);
  EXPECT_EQ(got[16].begin().value(), true);

  // Anything past the value, or a key that is not text, and there is no call.
  EXPECT_TRUE(Multiplayer::decode_frame(frame + bytes({0xC0})).empty());
  EXPECT_TRUE(Multiplayer::decode_frame(bytes({0x93, 0xA1, 'N', 0xA1, 'm', 0x91, 0x81, 0x01, 0x02})).empty());
  EXPECT_TRUE(Multiplayer::decode_frame(bytes({0x93, 0xA1, 'N', 0xA1, 'm', 0x91, 0xC1})).empty());
}

TEST_F(Arena, BadMessagesAreDroppedLoggedOnceAndTheServerServesOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string deep(2000, '\x91');  // arrays nested 2000 deep
  deep = "\x93\xaeNetworkManager\xa6submit" + deep;
  struct Case {
    const char* what;
    std::string frame;
  } cases[] = {
      {"server-only method from a client", Multiplayer::encode_call("NetworkManager", "notify", Variant::array({"x"}))},
      {"too few arguments", Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1}))},
      {"too many arguments", Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1, "a", 2}))},
      {"wrong type", Multiplayer::encode_call("NetworkManager", "submit", Variant::array({"1", "a"}))},
      {"non-finite number", Multiplayer::encode_call("NetworkManager", "aim", Variant::array({Variant::array({0, 0, 0}), nan}))},
      {"short vector", Multiplayer::encode_call("NetworkManager", "aim", Variant::array({Variant::array({0, 0}), 1}))},
      {"unknown target", Multiplayer::encode_call("Nowhere", "submit", Variant::array({1, "a"}))},
      {"unknown method", Multiplayer::encode_call("NetworkManager", "nope", Variant::array({}))},
      {"path escaping the root", Multiplayer::encode_call("../NetworkManager", "submit", Variant::array({1, "a"}))},
      {"garbage", std::string("\x93\xff\x00\x12garbage", 11)},
      {"text that is not UTF-8", Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1, "\xc0\xaf"}))},
      {"truncated", Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1, "abc"})).substr(0, 20)},
      {"not a call", std::string("hello world")},
      {"empty frame", std::string()},
      {"deep nesting", deep},
      {"gathered calls from a client",
       std::string("\x92") + Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1, "a"})) +
           Multiplayer::encode_call("NetworkManager", "submit", Variant::array({2, "b"}))},
  };
  int sent = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ca->put_packet(1, std::make_shared<const std::string>(c.frame), MultiplayerPeer::TRANSFER_MODE_RELIABLE));
    ++sent;
  }
  ASSERT_TRUE(settle([&] { return server.mp.get_dropped_count(id_a()) == sent; }));
  EXPECT_TRUE(server.svc->calls.empty());
  ASSERT_EQ(server.log.size(), 1u);  // once per peer
  EXPECT_NE(server.log[0].find(std::to_string(id_a())), std::string::npos);

  // The same peer's good calls still run, and so do the others'.
  a.mp.rpc(1, "NetworkManager", "submit", Variant::array({1, "still here"}));
  b.mp.rpc(1, "NetworkManager", "submit", Variant::array({2, "me too"}));
  ASSERT_TRUE(settle([&] { return server.count("submit") == 2; }));

  // A frame over 64 KiB ends that client's link only.
  std::string big = Multiplayer::encode_call("NetworkManager", "submit", Variant::array({1, std::string(70 * 1024, 'x')}));
  EXPECT_EQ(a.mp.rpc(1, "NetworkManager", "submit", Variant::array({1, std::string(70 * 1024, 'x')})),
            Multiplayer::ERR_INVALID_PARAMETER);  // refused by the sender already
  ASSERT_TRUE(ca->put_packet(1, std::make_shared<const std::string>(big), MultiplayerPeer::TRANSFER_MODE_RELIABLE));
  int gone = id_a();
  ASSERT_TRUE(settle([&] { return a.server_lost == 1 && server.disconnected.size() == 1; }));
  EXPECT_EQ(server.disconnected[0], gone);
  EXPECT_EQ(server.count("submit"), 2);
  EXPECT_NE(server.log.back().find("over 65536 bytes"), std::string::npos) << server.log.back();
  b.mp.rpc(1, "NetworkManager", "chat", Variant::array({"after", 0}));
  ASSERT_TRUE(settle([&] { return server.count("chat") == 1; }));
  EXPECT_EQ(server.svc->calls.back().sender, id_b());
}

TEST_F(Arena, ASlowReaderLosesStaleUnreliableFramesThenItsLink) {
  // Client a stops reading; the server keeps its queue bounded.
  auto frame = std::make_shared<const std::string>(std::string(60 * 1024, 'u'));
  int dropped = 0, sent = 0;
  for (int i = 0; i < 4000 && dropped < 5; ++i) {
    if (host->put_packet(id_a(), frame, MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED)) ++sent;
    else ++dropped;
    server.tree.step(0.0);
    b.tree.step(0.0);
  }
  EXPECT_EQ(dropped, 5);
  EXPECT_GT(sent, 0);
  EXPECT_TRUE(host->has_peer(id_a()));  // unreliable drops keep the link
  // Nor does an unreliable call ride along with gathered ones on that link.
  // A frame the writer has not been handed yet keeps the queue over the
  // backlog; what the writer holds may drain while a's socket buffer grows.
  ASSERT_TRUE(host->put_packet(id_a(), frame, MultiplayerPeer::TRANSFER_MODE_RELIABLE));
  server.mp.rpc(id_a(), "NetworkManager", "notify", Variant::array({"gathered"}));
  EXPECT_EQ(server.mp.rpc(id_a(), "NetworkManager", "state", Variant::array({Variant::binary({1})})),
            Multiplayer::ERR_DROPPED);
  ASSERT_EQ(host->get_peer_ids().size(), 2u);
  // Reliable frames past the cap close the link instead of growing the queue.
  int refused = 0;
  for (int i = 0; i < 64 && host->has_peer(id_a()); ++i)
    if (!host->put_packet(id_a(), frame, MultiplayerPeer::TRANSFER_MODE_RELIABLE)) ++refused;
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(host->has_peer(id_a()));
  EXPECT_EQ(host->get_peer_ids(), std::vector<int>{id_b()});  // at once, not at the next poll
  int gone = id_a();
  ASSERT_TRUE(settle([&] { return server.disconnected.size() == 1; }));
  EXPECT_EQ(server.disconnected[0], gone);
  bool warned = false;
  for (auto& l : server.log) warned |= l.find("send queue full") != std::string::npos;
  EXPECT_TRUE(warned);
  // b was never affected.
  b.mp.rpc(1, "NetworkManager", "chat", Variant::array({"ok", 0}));
  ASSERT_TRUE(settle([&] { return server.count("chat") == 1; }));
}

TEST_F(Arena, AHandlerMayDropItsPeerAndBinaryArgumentsArrive) {
  // Like a kick: the first call makes the client let go of its only handle on the peer.
  a.mp.register_rpc(a.svc, "notify", {Multiplayer::RPC_MODE_AUTHORITY, MultiplayerPeer::TRANSFER_MODE_RELIABLE,
                                      {Multiplayer::ARG_STRING}}, [this](const Variant& args) {
    a.svc->calls.push_back({"notify", a.mp.get_remote_sender_id(), args});
    a.mp.set_multiplayer_peer(nullptr);
    ca.reset();
  });
  std::vector<std::uint8_t> blob{0, 1, 2, 0x93, 255};
  int gone = id_a();
  server.mp.rpc(gone, "NetworkManager", "notify", Variant::array({"kicked"}));
  server.mp.rpc(gone, "NetworkManager", "notify", Variant::array({"again"}));
  EXPECT_EQ(server.mp.rpc(Multiplayer::TARGET_ALL, "NetworkManager", "state", Variant::array({Variant::binary(blob)})),
            Multiplayer::OK);
  ASSERT_TRUE(settle([&] { return server.disconnected.size() == 1 && b.count("state") == 1; }));
  EXPECT_EQ(server.disconnected[0], gone);
  EXPECT_EQ(a.count("notify"), 1);
  EXPECT_EQ(a.count("state"), 0);
  EXPECT_EQ(b.svc->calls[0].args[0].get_binary(), blob);
}

// A TLS server that speaks no WebSocket: enough to tell certificate checks from what follows them.
TEST(WebSocketClient, VerifiesTheServerCertificate) {
  auto dir = std::filesystem::temp_directory_path() / ("vz_tls_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                    "subjectAltName=DNS:localhost -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no openssl tool";
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get("/ws", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  int port = tls.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread th([&] { tls.listen_after_bind(); });
  struct Row {
    const char* what;
    std::string ca, host;
    bool tls_passes;
  } rows[] = {{"unknown issuer", "", "localhost", false},
              {"trusted", cert, "localhost", true},
              {"trusted but another name", cert, "127.0.0.1", false}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    Side c;
    auto peer = std::make_shared<WebSocketClientPeer>();
    peer->tls_ca_file = r.ca;
    ASSERT_EQ(peer->create_client("wss://" + r.host + ":" + std::to_string(port) + "/ws"), MultiplayerPeer::OK);
    c.mp.set_multiplayer_peer(peer);
    ASSERT_TRUE(testing_support::pump([&] { return c.failed == 1; }, 0.0, c));
    EXPECT_EQ(peer->get_last_error().rfind("tls", 0) == 0, !r.tls_passes) << peer->get_last_error();
  }
  tls.stop();
  th.join();
  std::filesystem::remove_all(dir);
}

TEST(WebSocketClient, FailsToConnectWhereNobodyListens) {
  int port;
  {
    WebSocketServerPeer probe;
    ASSERT_EQ(probe.create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
    port = probe.get_bound_port();
  }
  Side c;
  auto peer = std::make_shared<WebSocketClientPeer>();
  ASSERT_EQ(peer->create_client("ws://127.0.0.1:" + std::to_string(port)), MultiplayerPeer::OK);
  EXPECT_EQ(peer->get_connection_status(), MultiplayerPeer::CONNECTION_CONNECTING);
  c.mp.set_multiplayer_peer(peer);
  ASSERT_TRUE(testing_support::pump([&] { return c.failed == 1; }, 0.0, c));
  EXPECT_EQ(c.to_server, 0);
  EXPECT_EQ(peer->get_connection_status(), MultiplayerPeer::CONNECTION_DISCONNECTED);
  EXPECT_FALSE(peer->get_last_error().empty());
  EXPECT_EQ(peer->create_client("http://127.0.0.1:1"), MultiplayerPeer::ERR_INVALID_PARAMETER);
}

TEST(WebSocketClient, TlsToAPlainServerFails) {
  WebSocketServerPeer host;
  ASSERT_EQ(host.create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
  Side c;
  auto peer = std::make_shared<WebSocketClientPeer>();
  ASSERT_EQ(peer->create_client("wss://127.0.0.1:" + std::to_string(host.get_bound_port()) + "/ws"), MultiplayerPeer::OK);
  c.mp.set_multiplayer_peer(peer);
  ASSERT_TRUE(testing_support::pump([&] {
    host.poll();
    return c.failed == 1;
  }, 0.0, c));
  EXPECT_NE(peer->get_last_error().find("tls"), std::string::npos);
}

TEST(WebSocketClient, ParsesUrls) {
  struct Row {
    const char* url;
    bool ok, tls;
    const char* host;
    int port;
    const char* target;
  } rows[] = {
      {"ws://127.0.0.1:7777", true, false, "127.0.0.1", 7777, "/"},
      {"wss://play.example.org/ws", true, true, "play.example.org", 443, "/ws"},
      {"wss://play.example.org:8443/ws", true, true, "play.example.org", 8443, "/ws"},
      {"ws://[::1]:7778/", true, false, "::1", 7778, "/"},
      {"ws://host", true, false, "host", 80, "/"},
      {"ws://host:0", false},
      {"ws://host:70000", false},
      {"ws://host:77x", false},
      {"ws://host:", false},
      {"ws://user@host:1", false},
      {"ws://ho st:1", false},
      {"ws://::1:7777", false},
      {"ws://", false},
      {"http://host:1", false},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.url);
    WebSocketClientPeer::Url u;
    ASSERT_EQ(WebSocketClientPeer::parse_url(r.url, u), r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(u.tls, r.tls);
    EXPECT_EQ(u.host, r.host);
    EXPECT_EQ(u.port, r.port);
    EXPECT_EQ(u.target, r.target);
  }
}

TEST(WebSocketServer, OnePollFlushesTheQueuesOfManyPeers) {
  // Each queued frame costs the server a handler to send; a server that ran
  // a fixed number of them per poll left busy queues backed up, and a backed
  // up queue refuses every snapshot.
  constexpr int CLIENTS = 40, FRAMES = 600;
  std::vector<std::unique_ptr<WebSocketClientPeer>> clients;  // gone after the host: their goodbyes end at once
  WebSocketServerPeer host;
  ASSERT_EQ(host.create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
  const std::string url = "ws://127.0.0.1:" + std::to_string(host.get_bound_port());
  for (int i = 0; i < CLIENTS; ++i) {
    clients.push_back(std::make_unique<WebSocketClientPeer>());
    ASSERT_EQ(clients.back()->create_client(url), MultiplayerPeer::OK);
  }
  auto all_up = [&] {
    if (host.get_peer_ids().size() != CLIENTS) return false;
    for (auto& c : clients)
      if (c->get_connection_status() != MultiplayerPeer::CONNECTION_CONNECTED) return false;
    return true;
  };
  for (int i = 0; i < 5000 && !all_up(); ++i) {
    host.poll();
    for (auto& c : clients) c->poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(all_up());
  auto frame = std::make_shared<const std::string>(std::string(100, 'r'));
  auto state = std::make_shared<const std::string>(std::string(16, 's'));
  const std::vector<int> ids = host.get_peer_ids();
  for (int id : ids)
    for (int f = 0; f < FRAMES; ++f) ASSERT_TRUE(host.put_packet(id, frame, MultiplayerPeer::TRANSFER_MODE_RELIABLE));
  for (int id : ids) EXPECT_FALSE(host.put_packet(id, state, MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED));
  // The sockets take it all at once; one poll hands every queue to them,
  // and no further poll is needed for the queues to empty.
  host.poll();
  auto drained = [&] {
    for (int id : ids)
      if (!host.accepts_unreliable(id, state->size())) return false;
    return true;
  };
  for (int i = 0; i < 2000 && !drained(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int accepted = 0;
  for (int id : ids) accepted += host.put_packet(id, state, MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED);
  EXPECT_EQ(accepted, CLIENTS);
}

// The server's sockets are read on a thread of their own. A peer that sends
// faster than the game polls is left in its socket once about a megabyte
// waits for the poll; nothing is lost, and the order stands.
TEST(WebSocketServer, AFloodWaitsInItsSocketUntilThePollCatchesUp) {
  WebSocketServerPeer host;
  ASSERT_EQ(host.create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
  WebSocketClientPeer client;
  client.max_queued_bytes = 8 * 1024 * 1024;
  ASSERT_EQ(client.create_client("ws://127.0.0.1:" + std::to_string(host.get_bound_port())), MultiplayerPeer::OK);
  std::vector<std::string> got;
  host.packet_received.connect([&](int, const std::string& f) { got.push_back(f); });
  auto up = [&] { return host.get_peer_ids().size() == 1 && client.get_connection_status() == MultiplayerPeer::CONNECTION_CONNECTED; };
  for (int i = 0; i < 3000 && !up(); ++i) {
    host.poll();
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(up());
  constexpr int FRAMES = 64;
  constexpr std::size_t SIZE = 60 * 1024;  // 3.75 MiB in all
  for (int i = 0; i < FRAMES; ++i) {
    std::string f(SIZE, static_cast<char>('a' + i % 26));
    f[0] = static_cast<char>(i);
    ASSERT_TRUE(client.put_packet(1, std::make_shared<const std::string>(std::move(f)),
                                  MultiplayerPeer::TRANSFER_MODE_RELIABLE));
  }
  // The client writes it all out while the game does not poll.
  for (int i = 0; i < 300; ++i) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  host.poll();
  EXPECT_GT(got.size(), 0u);
  EXPECT_LE(got.size() * SIZE, WebSocketServerPeer::MAX_CLIENT_FRAME + 1024 * 1024 + SIZE);
  for (int i = 0; i < 3000 && got.size() < FRAMES; ++i) {
    host.poll();
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(got.size(), static_cast<std::size_t>(FRAMES));
  for (int i = 0; i < FRAMES; ++i) {
    EXPECT_EQ(got[i].size(), SIZE);
    EXPECT_EQ(got[i][0], static_cast<char>(i));
  }
  EXPECT_TRUE(host.has_peer(host.get_peer_ids().at(0)));
}

TEST(WebSocketServer, RefusesABusyPort) {
  WebSocketServerPeer one, two;
  ASSERT_EQ(one.create_server(0, "127.0.0.1"), MultiplayerPeer::OK);
  EXPECT_EQ(two.create_server(one.get_bound_port(), "127.0.0.1"), MultiplayerPeer::ERR_CANT_CREATE);
  EXPECT_EQ(two.create_server(0, "not an address"), MultiplayerPeer::ERR_INVALID_PARAMETER);
}

// A server that admits its peers: until then a peer hears only the calls
// marked before_admission (a broadcast passes it by, a direct call is
// refused) and only such calls of its run; once admitted it hears all.
TEST_F(Arena, NothingButTheDoorCallsReachAPeerBeforeItIsAdmitted) {
  using M = Multiplayer;
  for (Side* s : {&server, &a, &b})
    s->mp.register_rpc(s->svc, "hello",
                       {M::RPC_MODE_ANY_PEER, MultiplayerPeer::TRANSFER_MODE_RELIABLE, {M::ARG_STRING}, true, true},
                       [s](const Variant& args) { s->svc->calls.push_back({"hello", s->mp.get_remote_sender_id(), args}); });
  server.mp.set_admission_required(true);
  server.mp.admit_peer(id_a());

  server.mp.rpc(M::TARGET_ALL, "NetworkManager", "chat", Variant::array({"secret", 0}));
  server.mp.rpc(M::TARGET_ALL, "NetworkManager", "state", Variant::array({Variant::binary({1, 2, 3})}));
  EXPECT_EQ(server.mp.rpc(id_b(), "NetworkManager", "notify", Variant::array({"for b"})), M::ERR_UNAVAILABLE);
  EXPECT_EQ(server.mp.rpc(id_b(), "NetworkManager", "hello", Variant::array({"log in"})), M::OK);
  // b's own calls other than the door are dropped; a's run.
  b.mp.rpc(1, "NetworkManager", "chat", Variant::array({"from b", 0}));
  b.mp.rpc(1, "NetworkManager", "hello", Variant::array({"token"}));
  a.mp.rpc(1, "NetworkManager", "chat", Variant::array({"from a", 0}));
  ASSERT_TRUE(settle([&] {
    return a.count("chat") == 1 && a.count("state") == 1 && b.count("hello") == 1 && server.count("hello") == 1 &&
           server.count("chat") == 1;
  }));
  EXPECT_EQ(b.count("chat") + b.count("state") + b.count("notify"), 0);
  for (auto& c : server.svc->calls)
    if (c.method == "chat") {
      EXPECT_EQ(c.sender, id_a());
    }
  EXPECT_EQ(server.mp.get_dropped_count(id_b()), 1);

  server.mp.admit_peer(id_b());
  server.mp.rpc(M::TARGET_ALL, "NetworkManager", "chat", Variant::array({"welcome", 0}));
  ASSERT_TRUE(settle([&] { return b.count("chat") == 1; }));
  EXPECT_EQ(b.svc->calls.back().args[0], "welcome");
}

}  // namespace
