// The real server executable: start-up output and log, the port in use, the
// authentication window over a real WebSocket connection, every console
// command through standard input, and remote-console sessions over TCP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>
#include <regex>
#include <thread>

#include "engine/net/websocket_client_peer.h"
#include "tests/server_e2e/server_e2e_support.h"

using namespace std::chrono_literals;
using server_e2e::RconClient;
using server_e2e::Server;

namespace {

// Used with regex_match, so it must cover a whole line: a timestamp down to the second, one of the
// four levels, and a message that isn't empty.
const std::regex LOG_LINE(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\] \[(ERROR|WARN|INFO|DEBUG)\] .+$)");

// A newline at the end adds no empty last line: "a\nb\n" gives two entries. An empty line in the
// middle is kept as an empty entry, which LOG_LINE then refuses.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The password goes into the JSON text as it is, without escaping, so pass one without quotes or
// backslashes.
std::string rcon_config(int port, const std::string& password) {
  return R"({"rcon": {"enabled": true, "port": )" + std::to_string(port) + R"(, "password": ")" + password +
         R"("}, "api": {"enabled": false}, "security": {"require_auth": false}})";
}

TEST(ServerStartUp, BannerLogLinesAndLogFile) {
  Server s({"--password=hunter2", "--name=E2E Server", "--max-players=8"});
  ASSERT_GT(s.wait_started(), 0) << s.process->output();
  // The console's banner is awaited before anything is written to standard input, so "stop" meets
  // a console that is already up.
  ASSERT_TRUE(s.process->wait_for_output("Type 'help' for commands"));
  s.process->write("stop\n");
  // Output and log file are read only after the process has ended; read earlier, they could lack
  // the lines written during the shutdown.
  EXPECT_EQ(s.process->wait(20s), 0);
  const std::string out = s.process->output();
  for (const char* line : {"=== Server Configuration ===", "Name: E2E Server", "Max Players: 8", "Tick Rate: 60 Hz",
                           "API: enabled", "============================"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Neither the server password nor any key is printed.
  EXPECT_EQ(out.find("hunter2"), std::string::npos);

  const std::string file = s.log_file();
  auto file_lines = lines_of(file);
  ASSERT_FALSE(file_lines.empty());
  for (auto& l : file_lines) EXPECT_TRUE(std::regex_match(l, LOG_LINE)) << l;
  for (const char* entry : {"] [INFO] Starting Virivezir Dedicated Server...",
                            "] [INFO] Server started successfully on port ",
                            "] [WARN] server password is set but not enforced",
                            "] [WARN] No API server key configured, skipping registration",
                            "] [INFO] Loading game: mode=deathmatch, map=arena_01", "] [INFO] Stopping server..."})
    EXPECT_NE(file.find(entry), std::string::npos) << entry << "\n" << file;
  // The last line is written after the file is closed: standard output only.
  EXPECT_EQ(file.find("] [INFO] Server stopped"), std::string::npos);
  EXPECT_NE(out.find("] [INFO] Server stopped"), std::string::npos);
}

TEST(ServerStartUp, LogLevelOneKeepsWarningsAndErrorsOnly) {
  // The password is there to cause a warning that must pass the filter. Without it, the check that
  // no INFO line exists would also hold for a log that stayed empty.
  Server s({"--log-level=1", "--password=x"});
  // This text still appears at level 1, so it serves as the signal that the start is complete.
  ASSERT_TRUE(s.process->wait_for_output("Type 'help' for commands", 20s)) << s.process->output();
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
  const std::string file = s.log_file();
  EXPECT_NE(file.find("] [WARN] server password is set but not enforced"), std::string::npos) << file;
  EXPECT_EQ(file.find("[INFO]"), std::string::npos) << file;
}

TEST(ServerStartUp, PortInUseExitsWithCodeOne) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port field is left at zero, so the system picks a free port, and getsockname reads it back
  // below. Binding every interface makes the server collide with it whichever local address it
  // uses.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The socket has to listen, not just be bound: on Linux a listening socket blocks the port even
  // for a second socket that sets SO_REUSEADDR.
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  Server s({"--port=" + std::to_string(port)});
  // No "stop" is sent, since the server must end by itself. The test's socket is closed only after
  // that, so the port stays taken during the whole attempt.
  EXPECT_EQ(s.process->wait(20s), 1) << s.process->output();
  ::close(fd);
  const std::string out = s.process->output();
  EXPECT_NE(out.find("[ERROR] Failed to start server on port " + std::to_string(port) + ": 20 (Address already in use)"),
            std::string::npos)
      << out;
  // A failed start shows no console banner and reads no commands.
  EXPECT_EQ(out.find("Type 'help' for commands"), std::string::npos) << out;
}

// What an operator meets on a default start: why no pilot can join, a typo
// named, and every line (configuration warnings, the engine's, its own) in
// server.log once and timestamped once.
TEST(ServerStartUp, DefaultStartSaysWhyNoPilotCanJoinAndNamesTypos) {
  // One option has a misspelt name and the other a value that is no number. Both are passed over
  // with a warning and the start goes on, which wait_started confirms.
  Server s({"--prot=7790", "--tick-rate=fast"}, "", {{"VIRIVEZIR_API_KEY", ""}});
  ASSERT_GT(s.wait_started(), 0) << s.process->output();
  ASSERT_TRUE(s.process->wait_for_output("Type 'help' for commands"));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
  const std::string out = s.process->output();
  const std::string file = s.log_file();
  for (const char* entry :
       {"] [WARN] Unknown option --prot, ignoring it", "] [WARN] Invalid value for --tick-rate: 'fast', keeping 60",
        "] [WARN] No pilot can join: every token must be checked by the account service, but no account-service key "
        "is set. Set the key with VIRIVEZIR_API_KEY (or api.server_key), or for anonymous play set "
        "security.require_auth or api.enabled to false",
        "] [INFO] WebSocket server started on port "}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(file.find(entry), std::string::npos) << file;
    // The first match must exist before the search for a second one: with npos, first + 1 wraps
    // round to 0 and the next search would start over from the beginning. That is why the check
    // between them is an ASSERT.
    const auto first = out.find(entry);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(entry, first + 1), std::string::npos) << "printed twice";
  }
  for (auto& l : lines_of(file)) EXPECT_TRUE(std::regex_match(l, LOG_LINE)) << l;
  // Nothing in the old formats, beside the log's own.
  EXPECT_EQ(out.find("WARNING: "), std::string::npos) << out;
  // The leading newline matters: the log's own lines hold "[WARN] " too, but after a timestamp, so
  // only a line that begins with the level matches here.
  EXPECT_EQ(out.find("\n[WARN] "), std::string::npos) << out;
}

// A debug build's server talks to the development account service on this
// machine, as the client does, with no address configured; its failures
// name their cause.
TEST(ServerStartUp, DebugBuildRegistersWithTheLocalDevelopmentService) {
#ifndef VIRIVEZIR_DEBUG
  // GTEST_SKIP returns from the test, so in a release build the rest is compiled but not run.
  GTEST_SKIP() << "release builds use the production service";
#endif
  // The test plays the account service itself. Its socket listens before the server starts, so the
  // registration finds someone to connect to. SO_REUSEADDR lets a repeated run bind again while
  // connections of the last one are still in TIME_WAIT.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(7600);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The server is given no address, so the port can't be chosen freely here. When another program
  // holds it, the test is skipped rather than failed.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    GTEST_SKIP() << "port 7600 is taken on this machine";
  }
  Server s({}, "", {{"VIRIVEZIR_API_KEY", "dev-key"}});
  ASSERT_GT(s.wait_started(), 0) << s.process->output();
  pollfd p{fd, POLLIN, 0};
  // accept would block without limit if the server never called; poll bounds the wait to ten
  // seconds and fails with the server's output instead.
  ASSERT_EQ(::poll(&p, 1, 10000), 1) << s.process->output();
  int conn = ::accept(fd, nullptr, nullptr);
  std::string request;
  char buf[4096];
  // The request may arrive in several pieces, so reading goes on until the blank line that ends
  // the headers. A close or an error ends the loop too, and the check below then shows what had
  // arrived.
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // rfind with position 0 can match only at the start, so this tests that the request begins with
  // the text.
  EXPECT_EQ(request.rfind("POST /api/servers/register HTTP/1.1\r\n", 0), 0u) << request;
  // The zero length and the close mark the reply as complete, so the client has no body to wait
  // for. The status 503 has to come back in the server's warning below.
  const std::string reply = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  ::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
  ::close(conn);
  ::close(fd);
  EXPECT_TRUE(s.process->wait_for_output("[WARN] Failed to register with master server: 503 (HTTP status 503 from "
                                         "http://127.0.0.1:7600/api)",
                                         20s))
      << s.process->output();
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

// The pilot connects and polls but never answers the request to authenticate. The test checks both
// ends of the kick: the time it took as the pilot saw it, and the lines the server logged about
// it.
TEST(ServerJoin, SilentPilotIsKickedWhenItsTenSecondsAreUp) {
  // The entries looked for at the end include INFO lines, which level 1 would drop.
  Server s({"--log-level=2"});
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  vz::WebSocketClientPeer pilot;
  bool connected = false, gone = false;
  // Both handlers are attached before create_client, so no event can come before there is someone
  // to note it. They write to locals by reference, which live as long as the test.
  pilot.connected_to_server.connect([&] { connected = true; });
  pilot.server_disconnected.connect([&] { gone = true; });
  ASSERT_EQ(pilot.create_client("ws://127.0.0.1:" + std::to_string(port) + "/"), 0);
  const auto start = std::chrono::steady_clock::now();
  // The loop ends at the disconnect or after 20 seconds, so a server that never kicks fails the
  // check on gone instead of hanging the test.
  while (!gone && std::chrono::steady_clock::now() - start < 20s) {
    pilot.poll();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(connected);
  EXPECT_TRUE(gone);
  // Not before its ten seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
  // The server logs the pilot under the same id, so the entries below are built from it and can't
  // match some other peer.
  const int id = pilot.get_unique_id();
  // The server notices the close once the pilot's side of it arrives.
  EXPECT_TRUE(s.process->wait_for_output("Player disconnected: Unknown", 10s));
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
  const std::string out = s.process->output();
  for (const std::string& entry :
       {"[INFO] Player connecting: peer_id=" + std::to_string(id),
        "[WARN] Auth timeout for peer_id=" + std::to_string(id),
        "[INFO] Kicking player peer_id=" + std::to_string(id) + ": Authentication timeout",
        "[INFO] Player disconnected: Unknown (peer_id=" + std::to_string(id) + ")"})
    EXPECT_NE(out.find(entry), std::string::npos) << entry << "\n" << out;
}

// Every console command through standard input, with its reply.
TEST(ServerConsoleE2E, EveryCommandAnswersOnStandardOutput) {
  Server s({}, R"({"api": {"enabled": false}, "server": {"region": "eu-west"}})");
  ASSERT_TRUE(s.process->wait_for_output("Type 'help' for commands", 20s)) << s.process->output();
  struct Case {
    std::string line, reply;
  };
  // The cases run in order on one server, so what one changes is still in force for the next. Each
  // reply is a fragment of the printed answer, enough to recognise it; those with a line break
  // also fix which lines follow each other. "STATUS" shows that letter case doesn't matter on this
  // console.
  const std::vector<Case> cases = {
      {"help", "  stats             - Show server statistics"},
      {"?", "Available Commands:"},
      {"STATUS", "Server Status:\n--------------\n  Uptime:"},
      {"players", "No players connected."},
      {"kick", "Usage: kick <playername> [reason]"},
      {"kick ghost being rude", "Player not found: ghost"},
      {"ban", "Usage: ban <playername> [hours]"},
      {"ban ghost 2", "Player not found: ghost"},
      {"say", "Usage: say <message>"},
      {"say hello pilots", "Broadcast: hello pilots"},
      {"map", "Usage: map <mapname>\nAvailable maps: arena_01, arena_02, arena_03"},
      {"mode", "Usage: mode <modename>\nAvailable modes: deathmatch, ctf, turf"},
      {"mode race", "Unknown mode: race\nAvailable modes: deathmatch, ctf, turf"},
      {"mode turf", "Changing mode to: turf"},
      {"map arena_02", "Changing map to: arena_02"},
      {"config", "  Region:       eu-west\n  API Enabled:  No"},
      {"stats", "Server Statistics:\n------------------\n  Uptime:"},
      {"frobnicate", "Unknown command: frobnicate. Type 'help' for available commands."},
  };
  for (const auto& c : cases) {
    // Each command waits for its reply before the next is written, so a failure names the command
    // that caused it.
    s.process->write(c.line + "\n");
    EXPECT_TRUE(s.process->wait_for_output(c.reply, 10s)) << c.line << "\n" << s.process->output();
  }
  // The reply to "map" only announces the change; this line and the next come from the log and
  // show that it was carried out.
  EXPECT_TRUE(s.process->wait_for_output("[INFO] Admin changing map to: arena_02"));
  EXPECT_TRUE(s.process->wait_for_output("Loading game: mode=deathmatch, map=arena_02"));
  EXPECT_TRUE(s.process->wait_for_output("  Memory Usage:  "));
  // The loaded arena's match ends and starts again; a second restart while
  // it is ending has no match to restart.
  s.process->write("restart\nrestart\n");
  EXPECT_TRUE(s.process->wait_for_output("Restarting match...", 10s)) << s.process->output();
  EXPECT_TRUE(s.process->wait_for_output("ERROR: No active game", 10s)) << s.process->output();
  // "quit" ends the server here where the other tests use "stop"; both must lead to exit code 0.
  s.process->write("quit\n");
  EXPECT_TRUE(s.process->wait_for_output("Shutting down server..."));
  EXPECT_EQ(s.process->wait(20s), 0);
  // Not a repeat of the check above: "Shutting down server..." doesn't contain "Shutting down...",
  // so both texts must have been printed.
  EXPECT_NE(s.process->output().find("Shutting down..."), std::string::npos);
}

TEST(ServerRcon, SessionCommandsFullServerOverlongLineAndStop) {
  const int rcon_port = server_e2e::free_port();
  Server s({}, rcon_config(rcon_port, "s3cret"));
  // The port is announced once the remote console is enabled, so the clients connect only after
  // this line; an earlier connection could be refused.
  ASSERT_TRUE(s.process->wait_for_output("RCON enabled on port " + std::to_string(rcon_port), 20s))
      << s.process->output();
  EXPECT_EQ(s.process->output().find("s3cret"), std::string::npos);

  RconClient admin(rcon_port);
  ASSERT_TRUE(admin.connected());
  // The greeting comes unasked. Each client has to read it first, or every later read_reply would
  // return the answer before the one expected.
  EXPECT_EQ(admin.read_reply(), "Virivezir RCON Server. Enter password:");
  admin.send_line("wrong");
  // Five failures are allowed in all, so the first leaves four.
  EXPECT_EQ(admin.read_reply(), "Invalid password. 4 attempts remaining.");
  admin.send_line("s3cret");
  EXPECT_EQ(admin.read_reply(), "Authentication successful. Type 'help' for commands.");
  admin.send_line("status");
  auto status = admin.read_reply();
  // An ASSERT, because status is dereferenced below and a time-out leaves it empty.
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Server Status:"), std::string::npos) << *status;
  EXPECT_NE(status->find("  Tick Rate:   60 Hz"), std::string::npos) << *status;
  // Over the remote console the word is taken as typed.
  admin.send_line("STATUS");
  EXPECT_EQ(admin.read_reply(), "Unknown command: STATUS. Type 'help' for available commands.");
  admin.send_line("rcon");
  EXPECT_EQ(admin.read_reply(), "RCON Status: Connected as admin");

  // Four more clients fill the five places; the sixth is refused.
  std::vector<std::unique_ptr<RconClient>> others;
  for (int i = 0; i < 4; ++i) {
    // Held by pointer because RconClient closes its descriptor in its destructor: when the vector
    // grows, it moves the pointers and leaves the clients alone.
    others.push_back(std::make_unique<RconClient>(rcon_port));
    // The greeting proves that the server has given this client its place. Without waiting for it,
    // the sixth connection might be handled while a place was still free.
    EXPECT_EQ(others.back()->read_reply(), "Virivezir RCON Server. Enter password:");
  }
  RconClient sixth(rcon_port);
  EXPECT_EQ(sixth.read_reply(), "ERROR: Server full");
  EXPECT_TRUE(sixth.wait_closed());
  // An overlong line closes that client only.
  others[0]->send_raw(std::string(5000, 'x'));
  // The 5000 bytes carry no newline, hence send_raw: the server must refuse the line by its length
  // alone, without waiting for its end.
  EXPECT_EQ(others[0]->read_reply(), "ERROR: Line too long");
  EXPECT_TRUE(others[0]->wait_closed());
  // The first session is still logged in and answered, so neither the refused client nor the
  // closed one disturbed it.
  admin.send_line("players");
  EXPECT_EQ(admin.read_reply(), "No players connected.");

  admin.send_line("stop");
  // The reply must reach the client before the shutdown closes its connection.
  EXPECT_EQ(admin.read_reply(), "Shutting down...");
  EXPECT_EQ(s.process->wait(20s), 0) << s.process->output();
  const std::string out = s.process->output();
  EXPECT_NE(out.find("Shutting down server..."), std::string::npos);
  EXPECT_NE(out.find("[INFO] Stopping server..."), std::string::npos);
  // The remote console's events are in the log file too.
  const std::string file = s.log_file();
  for (const char* entry : {"] [INFO] [RCON] Server started on port ", "] [INFO] [RCON] Client connected: 127.0.0.1",
                            "] [INFO] [RCON] Client authenticated: 127.0.0.1", "] [INFO] RCON enabled on port "})
    EXPECT_NE(file.find(entry), std::string::npos) << entry << "\n" << file;
}

TEST(ServerRcon, FiveFailuresLockTheAddressForEveryConnection) {
  const int rcon_port = server_e2e::free_port();
  Server s({}, rcon_config(rcon_port, "right"));
  ASSERT_TRUE(s.process->wait_for_output("RCON enabled on port", 20s)) << s.process->output();
  // It never sends a password, yet it must be closed with the others once the address is locked.
  RconClient bystander(rcon_port);  // unauthenticated, from the same address
  EXPECT_TRUE(bystander.read_reply());
  RconClient a(rcon_port);
  EXPECT_TRUE(a.read_reply());
  // Three failures on this connection, leaving 4, 3 and 2. The two on the next connection bring
  // the total to five.
  for (int left = 4; left >= 2; --left) {
    a.send_line("nope");
    EXPECT_EQ(a.read_reply(), "Invalid password. " + std::to_string(left) + " attempts remaining.");
  }
  // The count belongs to the address: a fresh connection continues it.
  RconClient b(rcon_port);
  EXPECT_TRUE(b.read_reply());
  b.send_line("nope");
  EXPECT_EQ(b.read_reply(), "Invalid password. 1 attempts remaining.");
  b.send_line("nope");
  EXPECT_EQ(b.read_reply(), "Too many failed attempts. Locked out.");
  // All three connections must go, not just the one that made the fifth attempt. wait_closed
  // discards any bytes still unread and returns true only at the end of the stream.
  EXPECT_TRUE(b.wait_closed());
  EXPECT_TRUE(a.wait_closed());
  EXPECT_TRUE(bystander.wait_closed());
  // New connections from the address are closed at once, without a reply;
  // the right password no longer helps.
  RconClient late(rcon_port);
  // The server may already have closed its side; send_raw passes MSG_NOSIGNAL, so the write then
  // fails quietly instead of killing the test with SIGPIPE.
  late.send_line("right");
  // An empty result can mean a time-out as well as a close, so wait_closed has to settle which it
  // was. fill counts a reset connection as closed too.
  EXPECT_EQ(late.read_reply(2s), std::nullopt);
  EXPECT_TRUE(late.wait_closed());
  EXPECT_TRUE(s.process->wait_for_output("[RCON] Address locked out: 127.0.0.1"));
  // The lock concerns the remote console; standard input still takes commands, and the server
  // stops in the normal way.
  s.process->write("stop\n");
  EXPECT_EQ(s.process->wait(20s), 0);
}

}  // namespace
