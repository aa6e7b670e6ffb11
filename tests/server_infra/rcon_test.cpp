/*
 * Runs an RconServer in a scene tree and talks to it over loopback TCP. Client and server take
 * turns: helpers step the tree, then read without blocking, until a reply or a close arrives.
 * Commands travel as plain lines, replies as length-prefixed texts. The server's clock is the
 * fixture's `now`, so tests cross lockouts and time-outs by adding seconds to it. The tree owns
 * the nodes; the fixture only points at them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "scripts/server/rcon_server.h"
#include "scripts/server/server_console.h"
#include "tests/server_infra/fake_server.h"

using game::RconServer;

namespace {

// These three carry no line feed because take_reply() removes the one that ends each reply.
const char* const GREETING = "Virivezir RCON Server. Enter password:";
const char* const WELCOME = "Authentication successful. Type 'help' for commands.";
const char* const LOCKED = "Too many failed attempts. Locked out.";

// A plain TCP client; reads never block, so the test can step the tree
// (which runs the server) while it waits.
class Client {
 public:
  // `from`: the loopback address to connect from (127.0.0.1 by default).
  explicit Client(int port, int receive_buffer = 0, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Has to come before connect(), because the receive window is agreed on while the connection
    // is set up.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (from) {
      // The port stays zero, so the system picks a free source port. On Linux any 127.x.y.z
      // address can be bound without further set-up.
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a loopback connection from the listen queue, so this returns before the
    // server has accepted. connected() therefore says nothing about the server having taken the
    // client in.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { close(); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return; a
  // SIGPIPE would end the whole test program.
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close() do nothing. The destructor calls it again, and by then the same
    // number could belong to another descriptor.
    fd_ = -1;
  }
  // Reads what has arrived; false once the server closed the connection.
  bool pump() {
    // Reads on until nothing is left for now. Text that came in before the close stays in `in_`,
    // so take_reply() can still hand out a last reply from a closed connection.
    char buf[4096];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        in_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) closed_ = true;
      else if (errno != EAGAIN && errno != EWOULDBLOCK) closed_ = true;
      return !closed_;
    }
  }
  // A reply is a four-byte length, lowest byte first, then that many bytes of text: "Goodbye."
  // arrives as 9 0 0 0 and nine bytes including the line feed. An incomplete reply yields nothing
  // and stays buffered for the next pump().
  std::optional<std::string> take_reply() {
    if (in_.size() < 4) return std::nullopt;
    // Without the casts to uint8_t a length byte of 128 or more could be sign-extended and spoil
    // the sum. The top byte is widened first so that its shift cannot run into the sign bit of an
    // int.
    uint32_t n = static_cast<uint8_t>(in_[0]) | static_cast<uint8_t>(in_[1]) << 8 |
                 static_cast<uint8_t>(in_[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(in_[3])) << 24;
    if (in_.size() < 4 + n) return std::nullopt;
    std::string text = in_.substr(4, n);
    // Removes just this reply; others that arrived in the same read wait for the next call.
    in_.erase(0, 4 + n);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');  // every reply ends with a line feed
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

struct RconFixture : ::testing::Test {
  vz::SceneTree tree;
  FakeServer* server = nullptr;
  game::ServerConsole* console = nullptr;
  RconServer* rcon = nullptr;
  double now = 1000.0;
  int port = 0;

  void make(bool with_console = true) {
    tree.os().quiet = true;
    auto scene = std::make_unique<vz::Node>("ServerScene");
    server = scene->add_child(std::make_unique<FakeServer>());
    if (with_console) {
      auto c = std::make_unique<game::ServerConsole>(-1);
      c->handle_signals = false;
      c->output = [](const std::string&) {};
      console = scene->add_child(std::move(c));
    }
    rcon = scene->add_child(std::make_unique<RconServer>());
    // Set before the node joins the tree and starts, so that no time is taken from another clock
    // first.
    rcon->clock = [this] { return now; };
    tree.get_root()->add_child(std::move(scene));
    ASSERT_EQ(rcon->start(0, "s3cret"), RconServer::OK);
    // Port 0 asks the system for a free port, so tests can run side by side; the one it chose is
    // read back here.
    port = rcon->port;
    ASSERT_GT(port, 0);
  }
  template <class F>
  bool step_until(F done) {
    // Gives up after 400 rounds, at least 1.2 s of real time. The sleep lets the sockets deliver.
    // `now` does not move here, so waiting never triggers one of the server's time-outs.
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      tree.step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return false;
  }
  // The next reply on `c`, stepping the server meanwhile; "" on time-out.
  std::string reply(Client& c) {
    std::optional<std::string> r;
    // Pumping before taking means a farewell that arrives together with the close is still
    // returned.
    step_until([&] {
      c.pump();
      r = c.take_reply();
      return r.has_value() || c.closed();
    });
    return r.value_or("");
  }
  // Replies read while waiting stay buffered, so a test can still take them afterwards.
  bool closed(Client& c) {
    return step_until([&] { return !c.pump(); });
  }
  std::unique_ptr<Client> connect() {
    auto c = std::make_unique<Client>(port);
    EXPECT_TRUE(c->connected());
    return c;
  }
  // Uses up the greeting and the welcome, so the next reply a test reads answers its own first
  // command.
  std::unique_ptr<Client> logged_in() {
    auto c = connect();
    EXPECT_EQ(reply(*c), GREETING);
    c->send("s3cret\n");
    EXPECT_EQ(reply(*c), WELCOME);
    return c;
  }
};

TEST_F(RconFixture, PasswordThenCommandsGoToTheConsole) {
  make();
  auto c = connect();
  EXPECT_EQ(reply(*c), GREETING);
  // Differs from the password only in case, and still costs an attempt.
  c->send("S3CRET\n");
  EXPECT_EQ(reply(*c), "Invalid password. 4 attempts remaining.");
  // Spaces around the password and the carriage return are stripped before the comparison.
  c->send("  s3cret \r\n");
  EXPECT_EQ(reply(*c), WELCOME);

  c->send("sta");
  // The server sees "sta" on several passes and must keep it until the rest of the line arrives.
  for (int i = 0; i < 5; ++i) tree.step(1.0 / 60.0);
  c->send("tus\nsay hello\n\n");  // a line in two pieces, then two in one piece
  // rfind with position 0 is a starts-with test; the figures further down the status text are left
  // unchecked.
  EXPECT_EQ(reply(*c).rfind("\nServer Status:\n", 0), 0u);
  EXPECT_EQ(reply(*c), "Broadcast: hello");
  EXPECT_EQ(server->calls, std::vector<std::string>{"say hello"});

  c->send("rcon\nHELP\nhelp\n");
  // The blank line sent earlier got no reply, or it would be read here.
  EXPECT_EQ(reply(*c), "RCON Status: Connected as admin");
  EXPECT_EQ(reply(*c), "Unknown command: HELP. Type 'help' for available commands.");
  EXPECT_EQ(reply(*c).rfind("\nAvailable Commands:\n", 0), 0u);

  // Broken UTF-8 is decoded with replacement characters.
  c->send("say caf\xc3\xa9 \xff!\n");
  EXPECT_EQ(reply(*c), "Broadcast: caf\xc3\xa9 \xef\xbf\xbd!");

  // Leaving works in any case, whereas HELP above was unknown because console commands are matched
  // exactly.
  c->send("EXIT\n");
  EXPECT_EQ(reply(*c), "Goodbye.");
  EXPECT_TRUE(closed(*c));
  EXPECT_TRUE(step_until([&] { return rcon->client_count() == 0; }));
}

TEST_F(RconFixture, FiveFailuresLockTheAddressForEveryConnection) {
  make();
  auto admin = logged_in();  // an operator already in keeps working
  auto waiting = connect();  // another one still at the password prompt
  EXPECT_EQ(reply(*waiting), GREETING);

  auto first = connect();
  EXPECT_EQ(reply(*first), GREETING);
  // Four wrong guesses are answered with 4, 3, 2 and 1 attempts left; the fifth locks the address.
  for (int left = 4; left >= 1; --left) {
    first->send("guess\n");
    EXPECT_EQ(reply(*first), "Invalid password. " + std::to_string(left) + " attempts remaining.");
  }
  first->close();  // reconnecting does not reset the count
  auto second = connect();
  EXPECT_EQ(reply(*second), GREETING);
  second->send("guess\n");
  EXPECT_EQ(reply(*second), LOCKED);
  EXPECT_TRUE(closed(*second));
  // This client never sent a guess. It is shut out because the lock belongs to the address, and it
  // learns so without asking.
  EXPECT_EQ(reply(*waiting), LOCKED);
  EXPECT_TRUE(closed(*waiting));
  EXPECT_TRUE(rcon->is_locked_out("127.0.0.1"));

  // New connections are closed at once, without a reply.
  auto refused = connect();
  EXPECT_TRUE(closed(*refused));
  EXPECT_FALSE(refused->take_reply().has_value());

  admin->send("rcon\n");
  EXPECT_EQ(reply(*admin), "RCON Status: Connected as admin");

  // Once the lockout has passed the address has five fresh tries.
  now += RconServer::LOCKOUT_TIME + 1.0;
  auto later = connect();
  EXPECT_EQ(reply(*later), GREETING);
  later->send("guess\n");
  EXPECT_EQ(reply(*later), "Invalid password. 4 attempts remaining.");
  later->send("guess\n");
  EXPECT_EQ(reply(*later), "Invalid password. 3 attempts remaining.");
  later->send("s3cret\n");  // the right password clears the count
  EXPECT_EQ(reply(*later), WELCOME);
  auto again = connect();
  EXPECT_EQ(reply(*again), GREETING);
  again->send("guess\n");
  EXPECT_EQ(reply(*again), "Invalid password. 4 attempts remaining.");
}

// Every 127.x.y.z is this machine: changing the source address buys no
// further guesses.
TEST_F(RconFixture, EveryLoopbackAddressSharesOneLockout) {
  make();
  for (int i = 0; i < RconServer::MAX_FAILED_ATTEMPTS; ++i) {
    const std::string from = "127.0.0." + std::to_string(10 + i);
    Client c(port, 0, from.c_str());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(reply(c), GREETING);
    c.send("guess\n");
    EXPECT_EQ(reply(c), i + 1 < RconServer::MAX_FAILED_ATTEMPTS
                            ? "Invalid password. " + std::to_string(RconServer::MAX_FAILED_ATTEMPTS - i - 1) +
                                  " attempts remaining."
                            : std::string(LOCKED));
  }
  // The right password from yet another loopback address is refused too.
  Client late(port, 0, "127.0.0.99");
  EXPECT_TRUE(closed(late));
  // This address never connected; it counts as locked because the lookup goes through the shared
  // key.
  EXPECT_TRUE(rcon->is_locked_out("127.1.2.3"));
  EXPECT_EQ(RconServer::lockout_key("127.200.0.1"), "loopback");
  EXPECT_EQ(RconServer::lockout_key("::1"), "loopback");
  EXPECT_EQ(RconServer::lockout_key("10.0.0.1"), "10.0.0.1");
  now += RconServer::LOCKOUT_TIME + 1;
  auto c = logged_in();
  EXPECT_TRUE(c->pump());
}

// Silent connections cannot hold the slots: before the password they have
// LOGIN_TIMEOUT, after it IDLE_TIMEOUT without a line.
TEST_F(RconFixture, SilentClientsAreClosedAfterTheirTimeOut) {
  make();
  std::vector<std::unique_ptr<Client>> squatters;
  // Takes up every slot with clients that never send a password.
  for (int i = 0; i < rcon->max_connections; ++i) {
    squatters.push_back(connect());
    EXPECT_EQ(reply(*squatters.back()), GREETING);
  }
  auto admin_early = connect();
  EXPECT_EQ(reply(*admin_early), "ERROR: Server full");
  // One second short of the limit, so nobody may be closed yet; the 2 added below goes one second
  // past it.
  now += RconServer::LOGIN_TIMEOUT - 1;
  tree.step(1.0 / 60.0);
  EXPECT_EQ(rcon->client_count(), 5u);
  now += 2;
  for (auto& c : squatters) EXPECT_EQ(reply(*c), "ERROR: Login timed out");
  for (auto& c : squatters) EXPECT_TRUE(closed(*c));

  auto admin = logged_in();
  now += RconServer::IDLE_TIMEOUT - 1;
  admin->send("rcon\n");  // a line keeps it alive
  EXPECT_EQ(reply(*admin), "RCON Status: Connected as admin");
  // Nearly two idle periods have now passed since login. The client is still connected because the
  // "rcon" line restarted the count.
  now += RconServer::IDLE_TIMEOUT - 1;
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(admin->pump());
  now += 2;
  EXPECT_EQ(reply(*admin), "ERROR: Idle time-out");
  EXPECT_TRUE(closed(*admin));
}

TEST_F(RconFixture, SixthClientIsRefused) {
  make();
  std::vector<std::unique_ptr<Client>> five;
  for (int i = 0; i < 5; ++i) {
    five.push_back(connect());
    EXPECT_EQ(reply(*five.back()), GREETING);
  }
  // The TCP connection itself succeeds; the refusal comes as a reply and then a close, and leaves
  // the other five untouched.
  auto sixth = connect();
  EXPECT_EQ(reply(*sixth), "ERROR: Server full");
  EXPECT_TRUE(closed(*sixth));
  EXPECT_EQ(rcon->client_count(), 5u);
  for (auto& c : five) {
    c->send("s3cret\n");
    EXPECT_EQ(reply(*c), WELCOME);
  }
}

TEST_F(RconFixture, OverlongLinesCloseTheConnection) {
  make();
  // Without a line feed the server must give up on a line still growing; with one it must reject a
  // complete line. Both get the same reply.
  for (bool with_line_feed : {false, true}) {
    auto c = logged_in();
    c->send(std::string(RconServer::MAX_LINE_LENGTH + 1, 'a') + (with_line_feed ? "\n" : ""));
    EXPECT_EQ(reply(*c), "ERROR: Line too long") << with_line_feed;
    EXPECT_TRUE(closed(*c));
  }
  // A line of exactly the limit is still a line.
  auto c = logged_in();
  // "say " takes 4 characters, so the whole line is exactly MAX_LINE_LENGTH long.
  c->send("say " + std::string(RconServer::MAX_LINE_LENGTH - 4, 'b') + "\n");
  EXPECT_EQ(reply(*c), "Broadcast: " + std::string(RconServer::MAX_LINE_LENGTH - 4, 'b'));
}

TEST_F(RconFixture, ManyRepliesToASlowReaderArriveWholeAndInOrder) {
  make();
  // Small socket buffers make the server's writes partial.
  rcon->send_buffer_size = 4096;
  Client c(port, 4096);
  ASSERT_TRUE(c.connected());
  EXPECT_EQ(reply(c), GREETING);
  c.send("s3cret\n");
  EXPECT_EQ(reply(c), WELCOME);
  std::string batch;
  const int count = 400;
  // Short and long replies alternate, and each "say" carries its index. A lost, repeated or
  // swapped reply then shows up at its position in the reading loop.
  for (int i = 0; i < count; ++i) batch += (i % 2 ? "help\n" : "say n" + std::to_string(i) + "\n");
  c.send(batch);
  // Nothing is read during these steps, so replies pile up on the server's side and it has to
  // resume partly sent ones later.
  for (int i = 0; i < 20; ++i) tree.step(1.0 / 60.0);  // the reader falls behind first
  int got = 0;
  for (int i = 0; i < 5000 && got < count && !c.closed(); ++i) {
    tree.step(1.0 / 60.0);
    c.pump();
    while (auto r = c.take_reply()) {
      if (got % 2) EXPECT_EQ(r->rfind("\nAvailable Commands:\n", 0), 0u) << got;
      else EXPECT_EQ(*r, "Broadcast: n" + std::to_string(got));
      ++got;
    }
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, count);
  EXPECT_FALSE(c.closed());
}

TEST_F(RconFixture, StartRefusalsAndMissingConsole) {
  make(/*with_console=*/false);
  // Never joins the tree; only the results of start() matter here, and a failed start must leave
  // `enabled` false.
  RconServer other;
  EXPECT_EQ(other.start(0, ""), RconServer::ERR_INVALID_PARAMETER);
  EXPECT_FALSE(other.enabled);
  EXPECT_EQ(other.start(port, "pw"), RconServer::ERR_CANT_CREATE);  // port taken
  EXPECT_FALSE(other.enabled);

  auto c = logged_in();
  c->send("status\n");
  // Login works without a console; only a command that has to be passed on to it fails.
  EXPECT_EQ(reply(*c), "ERROR: Console not available");
  rcon->broadcast("maintenance at noon");
  EXPECT_EQ(reply(*c), "[BROADCAST] maintenance at noon");

  // A handler may stop the remote console in the middle of its pass.
  auto second = logged_in();
  // The handler runs while the server is still working on c's line, so the client list is emptied
  // under the pass in progress. Both connections must close all the same.
  rcon->command_received.connect([this](int, std::string) { rcon->stop(); });
  c->send("rcon\n");
  EXPECT_TRUE(closed(*c));
  EXPECT_TRUE(closed(*second));
  EXPECT_FALSE(rcon->enabled);
  EXPECT_EQ(rcon->client_count(), 0u);
}

}  // namespace
