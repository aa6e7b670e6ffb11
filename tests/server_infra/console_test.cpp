/*
 * Drives the server console by direct calls, by signals and by lines written into a pipe that
 * takes the place of a terminal. The fixture puts a fake server and the console under one scene in
 * a scene tree; the fake records what it is asked to do, and a hook collects what the console
 * prints. Piped input is read in the background, so those tests step frames until a condition
 * holds. Each of them ends the reader, through end of input or by freeing the scene, before
 * closing the read end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "scripts/server/server_console.h"
#include "tests/server_infra/fake_server.h"

using game::ServerConsole;

namespace {

// The tree owns the nodes, and the raw pointers merely observe them. After scene->free_children()
// neither server nor console may be used.
struct ConsoleFixture : ::testing::Test {
  vz::SceneTree tree;
  vz::Node* scene = nullptr;
  // Stays null when make() is told to leave the server out.
  FakeServer* server = nullptr;
  ServerConsole* console = nullptr;
  std::vector<std::string> printed;

  // Signal handling is off unless asked for, because handlers apply to the whole process and not
  // just to one fixture.
  void make(bool with_server = true, int fd = -1, bool signals = false) {
    tree.os().quiet = true;
    auto s = std::make_unique<vz::Node>("ServerScene");
    if (with_server) server = s->add_child(std::make_unique<FakeServer>());
    auto c = std::make_unique<ServerConsole>(fd);
    c->handle_signals = signals;
    // Must be set before the scene joins the tree: the banner is already in printed when make()
    // returns, so a later hook would miss it.
    c->output = [this](const std::string& t) { printed.push_back(t); };
    console = s->add_child(std::move(c));
    scene = tree.get_root()->add_child(std::move(s));
  }
  // Steps frames with short real pauses until `done` or about two seconds.
  template <class F>
  bool step_until(F done) {
    // 400 rounds of 5 ms give the two seconds. The condition is tested before stepping, so one
    // that already holds costs no frame.
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      tree.step(1.0 / 60.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(ConsoleFixture, CommandTable) {
  make();
  server->add_player(5, "Alice", 1, 125.2);
  // The name carries an escape byte. The expected players reply shows "[2J" without it, so a
  // player's name cannot send control sequences to the operator's terminal.
  server->add_player(7, "Bob\x1b[2J", 2, 3725.4);
  struct Case {
    std::string line;
    std::string reply;
    std::string call;  // what the server was asked, "" for nothing
  };
  // Inner spacing of reasons and messages is kept as typed. Ban hours that are no number become 0,
  // and an oversized figure is held at 2147483647, the largest 32-bit int. Kicking an unknown
  // player still asks the server, while an unknown mode is turned down without a call.
  const std::vector<Case> cases = {
      {"help", ServerConsole::help_text(), ""},
      {"?", ServerConsole::help_text(), ""},
      {"status",
       "\nServer Status:\n--------------\n  Uptime:      1:02:05\n  Players:     2 / 32\n  Map:         arena_02\n"
       "  Mode:        ctf\n  Tick Rate:   60 Hz\n  Ticks:       223536\n",
       ""},
      {"players", "Connected Players:\n------------------\n  [5] Alice (Team 1) - 2:05\n  [7] Bob[2J (Team 2) - 1:02:05",
       ""},
      {"kick", "Usage: kick <playername> [reason]", ""},
      {"kick Alice", "Kicked player: Alice", "kick Alice|Kicked by admin"},
      {"kick Alice spamming  the chat", "Kicked player: Alice", "kick Alice|spamming  the chat"},
      {"kick Zed", "Player not found: Zed", "kick Zed|Kicked by admin"},
      {"ban", "Usage: ban <playername> [hours]", ""},
      {"ban Alice", "Banned player: Alice for 24 hours", "ban Alice|24"},
      {"ban Alice 2", "Banned player: Alice for 2 hours", "ban Alice|2"},
      {"ban Alice forever and ever", "Banned player: Alice for 0 hours", "ban Alice|0"},
      {"ban Alice 99999999999999", "Banned player: Alice for 2147483647 hours", "ban Alice|2147483647"},
      {"ban Zed 3", "Player not found: Zed", "ban Zed|3"},
      {"say", "Usage: say <message>", ""},
      {"say Match starts  soon", "Broadcast: Match starts  soon", "say Match starts  soon"},
      {"map", "Usage: map <mapname>\nAvailable maps: arena_01, arena_02, arena_03", ""},
      {"map arena_03", "Changing map to: arena_03", "map arena_03"},
      {"mode", "Usage: mode <modename>\nAvailable modes: deathmatch, ctf, turf", ""},
      {"mode ctf", "Changing mode to: ctf", "mode ctf"},
      {"mode race", "Unknown mode: race\nAvailable modes: deathmatch, ctf, turf", ""},  // the game goes on
      {"mode turf", "Changing mode to: turf", "mode turf"},
      {"restart", "Restarting match...", "restart"},
      {"config",
       "\nServer Configuration:\n---------------------\n  Name:         Virivezir Server\n  Port:         7777\n"
       "  Max Players:  32\n  Tick Rate:    60 Hz\n  Game Mode:    deathmatch\n  Map:          arena_01\n"
       "  Region:       us-east\n  API Enabled:  Yes\n",
       ""},
      {"frobnicate now", "Unknown command: frobnicate. Type 'help' for available commands.", ""},
      {"HELP", "Unknown command: HELP. Type 'help' for available commands.", ""},  // as the remote console sends it
  };
  for (const auto& tc : cases) {
    // Cleared for each row, so that a call left from the row before cannot be mistaken for this
    // one's.
    server->calls.clear();
    EXPECT_EQ(console->execute_line(tc.line), tc.reply) << tc.line;
    if (tc.call.empty()) EXPECT_TRUE(server->calls.empty()) << tc.line;
    else EXPECT_EQ(server->calls, std::vector<std::string>{tc.call}) << tc.line;
  }
  server->players = vz::Variant::array();
  EXPECT_EQ(console->execute_command("players"), "No players connected.");
  server->match_active = false;  // the match has already ended
  EXPECT_EQ(console->execute_command("restart"), "ERROR: No active game");

  // A pattern is used because memory use varies from run to run; the other lines are fixed text.
  const std::string stats = console->execute_command("stats");
  EXPECT_TRUE(std::regex_match(stats, std::regex("\nServer Statistics:\n------------------\n  Uptime:        1:02:05\n"
                                                 "  Total Ticks:   223536\n  Memory Usage:  [0-9]+\\.[0-9] MB\n"
                                                 "  Active Conns:  0\n  Peak Players:  \\(not tracked\\)\n")))
      << stats;
  // The pattern above would accept 0.0 as well, so a reading of nothing is ruled out separately.
  EXPECT_EQ(stats.find("Memory Usage:  0.0 MB"), std::string::npos);
}

// The help is the command table's: a line per command, in table order, each
// naming a command that runs.
TEST_F(ConsoleFixture, HelpComesFromTheCommandTable) {
  make();
  const std::string help = ServerConsole::help_text();
  // rfind with position 0 tests for a prefix: it can match at the very start and nowhere else.
  EXPECT_EQ(help.rfind("\nAvailable Commands:\n-------------------\n", 0), 0u);
  EXPECT_NE(help.find("\n  ban <name> [hrs]  - Ban a player (default 24 hours)\n"), std::string::npos);
  // Moves past each line found, so the next search starts after it and commands listed out of
  // table order fail.
  std::size_t at = 0;
  for (const auto& c : ServerConsole::commands()) {
    SCOPED_TRACE(c.usage);
    const std::string line = "  " + std::string(c.usage);
    const auto found = help.find(line, at);
    ASSERT_NE(found, std::string::npos);
    EXPECT_NE(help.find(std::string("- ") + c.help + "\n", found), std::string::npos);
    at = found + line.size();
    for (const char* name : c.names) {
      // These names would begin a shutdown, so they are not run here.
      if (std::string(name) == "stop" || std::string(name) == "quit" || std::string(name) == "exit") continue;
      // Run without arguments, many commands answer with their usage, which is fine; what must not
      // come back is the unknown-command reply.
      EXPECT_EQ(console->execute_command(name).find("Unknown command"), std::string::npos) << name;
    }
  }
  // The three extra line feeds belong to the heading: the blank line, the title and the rule below
  // it.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), static_cast<long>(ServerConsole::commands().size() + 3));
}

TEST_F(ConsoleFixture, WithoutServer) {
  make(/*with_server=*/false);
  // The wording depends on the command: kick and ban report a missing player and restart a missing
  // game, while the others name the missing server.
  for (auto [cmd, reply] : std::vector<std::pair<std::string, std::string>>{
           {"status", "ERROR: Server not found"},
           {"players", "ERROR: Server not found"},
           {"say hi", "ERROR: Server not found"},
           {"map arena_02", "ERROR: Server not found"},
           {"mode ctf", "ERROR: Server not found"},
           {"config", "ERROR: Server not found"},
           {"stats", "ERROR: Server not found"},
           {"kick Alice", "Player not found: Alice"},
           {"ban Alice", "Player not found: Alice"},
           {"restart", "ERROR: No active game"},
       })
    EXPECT_EQ(console->execute_line(cmd), reply) << cmd;
}

TEST_F(ConsoleFixture, DurationFormat) {
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. Below, 125.9 gives 2:05 because the fraction
  // is cut, not rounded, negative time counts as zero, and hours appear only when there are some.
  EXPECT_EQ(ServerConsole::format_duration(3725), "1:02:05");
  EXPECT_EQ(ServerConsole::format_duration(125.9), "2:05");
  EXPECT_EQ(ServerConsole::format_duration(0), "0:00");
  EXPECT_EQ(ServerConsole::format_duration(-5), "0:00");
  EXPECT_EQ(ServerConsole::format_duration(36000), "10:00:00");
}

TEST_F(ConsoleFixture, BannerThenStopQuitsOneSecondLaterWithCodeZero) {
  make();
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed[0], ServerConsole::banner_text());
  // The box character takes three bytes in UTF-8, so the bar is built by repeating a string; the
  // string constructor that repeats a char could not do it.
  const std::string bar = [] {
    std::string b;
    for (int i = 0; i < 42; ++i) b += "\u2550";
    return b;
  }();
  EXPECT_EQ(printed[0], "\n\u2554" + bar + "\u2557\n\u2551     Virivezir Dedicated Server v0.1      \u2551\n" +
                            "\u2551         Type 'help' for commands         \u2551\n\u255a" + bar + "\u255d\n");

  EXPECT_EQ(console->execute_line("quit"), "Shutting down...");
  EXPECT_EQ(printed.back(), "Shutting down server...");
  // A second request gets the same reply but must not reach the server again.
  EXPECT_EQ(console->execute_line("stop"), "Shutting down...");
  EXPECT_EQ(server->calls, std::vector<std::string>{"stop"});  // once
  // The delay is counted in stepped time, so no real waiting is needed: 50 steps of 0.018 make 0.9
  // s, still short of one second, and ten more of 0.02 bring it to 1.1 s.
  for (int i = 0; i < 50; ++i) tree.step(0.018);  // 0.9 s
  EXPECT_FALSE(tree.is_quit_requested());
  for (int i = 0; i < 10; ++i) tree.step(0.02);
  EXPECT_TRUE(tree.is_quit_requested());
  EXPECT_EQ(tree.get_exit_code(), 0);
}

TEST_F(ConsoleFixture, SignalTakesTheStopPath) {
  make(/*with_server=*/true, /*fd=*/-1, /*signals=*/true);
  // Without the console's handler the default action of this signal would end the test process.
  std::raise(SIGTERM);
  tree.step(0.1);
  EXPECT_EQ(server->calls, std::vector<std::string>{"stop"});
  // Twelve steps of 0.1 s pass the one-second delay with some margin.
  for (int i = 0; i < 12; ++i) tree.step(0.1);
  EXPECT_TRUE(tree.is_quit_requested());
  EXPECT_EQ(tree.get_exit_code(), 0);
  std::raise(SIGINT);  // a second signal does not stop twice
  tree.step(0.1);
  EXPECT_EQ(server->calls.size(), 1u);
}

TEST_F(ConsoleFixture, TypedLinesRunOnTheMainThreadAndEndOfInputKeepsServing) {
  // The console reads from fds[0], and the test types into fds[1].
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  make(true, fds[0]);
  server->add_player(5, "Alice", 1, 10);
  std::vector<std::pair<std::string, std::string>> executed;
  console->command_executed.connect([&](std::string line, std::string reply) { executed.emplace_back(line, reply); });

  // Holds a command in capitals, an empty line, a line of spaces, a command with spaces around it,
  // and the start of a line without its line feed. The blank ones must run nothing, and "sa" must
  // wait for the rest.
  const std::string text = "STATUS\n\n   \n  kick Alice being  rude \nsa";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_TRUE(step_until([&] { return executed.size() >= 2; }));
  ASSERT_EQ(::write(fds[1], "y hi\n", 5), 5);  // the rest of a line cut in two
  EXPECT_TRUE(step_until([&] { return executed.size() >= 3; }));
  ::close(fds[1]);  // end of input
  EXPECT_TRUE(step_until([&] { return !console->is_reader_running(); }));

  ASSERT_EQ(executed.size(), 3u);
  EXPECT_EQ(executed[0].first, "STATUS");  // typed words are lower-cased
  EXPECT_EQ(executed[0].second.rfind("\nServer Status:", 0), 0u);
  EXPECT_EQ(executed[1].first, "kick Alice being  rude");
  EXPECT_EQ(executed[1].second, "Kicked player: Alice");
  EXPECT_EQ(executed[2].first, "say hi");
  EXPECT_EQ(server->calls, (std::vector<std::string>{"kick Alice|being  rude", "say hi"}));
  // History keeps lines as typed apart from the outer spaces, and blank lines leave no entry.
  EXPECT_EQ(console->command_history, (std::deque<std::string>{"STATUS", "kick Alice being  rude", "say hi"}));
  EXPECT_EQ(printed.back(), "Broadcast: hi");

  // The console is still there and still answers.
  tree.step(0.1);
  EXPECT_FALSE(tree.is_quit_requested());
  EXPECT_EQ(console->execute_line("say still here"), "Broadcast: still here");
  ::close(fds[0]);
}

TEST_F(ConsoleFixture, AnOverlongTypedLineIsDroppedNotHeld) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  make(true, fds[0]);
  std::vector<std::string> executed;
  console->command_executed.connect([&](std::string line, std::string) { executed.push_back(line); });
  // Far more than a line may hold, in pieces, with no line feed for a while:
  // the reader is draining it meanwhile.
  std::thread writer([&] {
    // 64 chunks of 16 KiB make 1 MiB, more than a pipe normally buffers. The write blocks until
    // the reader drains it, hence a thread of its own while this one steps the tree.
    const std::string chunk(16 * 1024, 's');
    for (int i = 0; i < 64; ++i) ASSERT_EQ(::write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    // The first line feed ends the overlong line. Were its tail taken for a new command, "ay
    // flood" would be executed ahead of "say ok".
    const std::string rest = "ay flood\nsay ok\n";
    ASSERT_EQ(::write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  });
  EXPECT_TRUE(step_until([&] { return !executed.empty(); }));
  writer.join();
  EXPECT_EQ(executed, std::vector<std::string>{"say ok"});
  EXPECT_NE(std::find_if(printed.begin(), printed.end(),
                         [](const std::string& p) { return p.rfind("ERROR: Line too long", 0) == 0; }),
            printed.end());
  ::close(fds[1]);
  // Frees the console while its descriptor is still open, so the read end is not closed under a
  // running reader.
  scene->free_children();
  ::close(fds[0]);
}

TEST_F(ConsoleFixture, HistoryIsCappedAndLeavingDoesNotWaitForInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  make(true, fds[0]);
  std::size_t executed = 0;
  console->command_executed.connect([&](std::string, std::string) { ++executed; });
  std::string text;
  // Sends x0 to x1004. None is a known command, yet each counts as executed and enters the
  // history. With the five oldest pushed out, x5 to x1004 remain, which is 1000 entries.
  for (int i = 0; i < 1005; ++i) {
    text += 'x';  // appended: "x" + temporary trips a false -Wrestrict at -O3
    text += std::to_string(i);
    text += '\n';
  }
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_TRUE(step_until([&] { return executed >= 1005; }));
  EXPECT_EQ(console->command_history.size(), ServerConsole::MAX_HISTORY);
  EXPECT_EQ(console->command_history.front(), "x5");
  EXPECT_EQ(console->command_history.back(), "x1004");
  // The write end stays open: leaving must still end the reader.
  EXPECT_TRUE(console->is_reader_running());
  // The reader has neither data nor end of input at this point. If freeing the console waited for
  // either, the test would hang here.
  scene->free_children();
  ::close(fds[1]);
  ::close(fds[0]);
}

}  // namespace
