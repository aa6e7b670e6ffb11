/*
 * Turns operator input into commands and text replies. A worker thread cuts the input into lines
 * and queues them under pending_mutex_. Once a frame _process takes the queue and passes each line
 * through _process_line, split_command and execute_command, which looks the word up in one static
 * table and runs its handler. Handlers that need the server find a sibling node implementing
 * ServerControl and return their reply as text. A stop signal only sets a flag, which _process
 * turns into the stop command. _ready starts the reader and installs the signal handlers;
 * _exit_tree or the destructor ends both.
 */
#include "scripts/server/server_console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "engine/core/string_util.h"
#include "engine/core/timer.h"
#include "engine/os/platform.h"
#include "scripts/game_modes/mode_factory.h"
#include "scripts/server/server_config.h"
#include "scripts/server/server_control.h"
#include "scripts/server/server_text.h"

namespace game {

namespace {

// Set by the signal handler, read each frame by the console.
volatile std::sig_atomic_t g_stop_signal = 0;
// The handlers that were in place before ours, kept so that leaving the tree puts them back.
struct sigaction g_old_int {};
struct sigaction g_old_term {};

// A signal can interrupt the program at any instruction, even inside malloc or while a lock is
// held, so the handler does nothing but set the flag.
extern "C" void on_stop_signal(int) { g_stop_signal = 1; }

using vz::str::trim;
std::string lower(std::string s) { return vz::str::to_lower(std::move(s)); }

// Reads the digits of `text` as a whole number, ignoring everything else (a
// minus before the first digit makes it negative); no digit gives 0. Bounded,
// so a long run of digits cannot overflow.
int digits_to_int(const std::string& text) {
  // Wider than the result: the last step starts below INT_MAX and gives at most about 21 billion,
  // which fits, and is then clamped. "12h" gives 12, "-5" gives -5 and "1.5" gives 1, because the
  // scan ends at the dot.
  long long v = 0;
  bool negative = false;
  bool any = false;
  for (char c : text) {
    if (c == '.') break;
    if (c == '-' && !any) negative = true;
    if (c < '0' || c > '9') continue;
    any = true;
    if (v < INT_MAX) v = v * 10 + (c - '0');
  }
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(negative ? -v : v);
}

// Reads a whole number leniently: a missing key, a value of another type or a non-object gives 0,
// and a fraction is cut toward zero, so 3.9 gives 3.
long long int_of(const vz::Variant& d, const char* key) {
  if (!d.is_object()) return 0;
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return 0;
  return it->is_number_float() ? static_cast<long long>(it->get<double>()) : it->get<long long>();
}

double num_of(const vz::Variant& d, const char* key) {
  if (!d.is_object()) return 0.0;
  auto it = d.find(key);
  return (it != d.end() && it->is_number()) ? it->get<double>() : 0.0;
}

std::string str_of(const vz::Variant& d, const char* key) {
  if (!d.is_object()) return {};
  auto it = d.find(key);
  return (it != d.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string fmt_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer; vsnprintf cuts anything past 511 characters instead of overrunning
// it. The attribute on the declaration lets the compiler check the arguments against the format.
std::string fmt_line(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

const char* const NO_SERVER = "ERROR: Server not found";

}  // namespace

ServerConsole::ServerConsole(int input_fd) : vz::Node("Console"), input_fd_(input_fd) {}

// Destroying a std::thread that is still joinable ends the program, so the reader is joined here
// too. After _exit_tree these steps find nothing left to do.
ServerConsole::~ServerConsole() {
  running = false;
  if (reader_.joinable()) reader_.join();
  _restore_signal_handlers();
}

// The bar is 42 characters wide, and so is the text between the side borders; a changed title
// needs its padding adjusted to match.
std::string ServerConsole::banner_text() {
  std::string bar;
  for (int i = 0; i < 42; ++i) bar += "\u2550";
  std::string s = "\n";
  s += "\u2554" + bar + "\u2557\n";
  s += "\u2551     Virivezir Dedicated Server v0.1      \u2551\n";
  s += "\u2551         Type 'help' for commands         \u2551\n";
  s += "\u255a" + bar + "\u255d\n";
  return s;
}

// A set output hook replaces stdout entirely. Otherwise each reply is flushed at once, so it also
// shows promptly when stdout is a pipe or a file.
void ServerConsole::_print(const std::string& text) {
  if (output) {
    output(text);
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The cast goes sideways from Node to ServerControl, so it succeeds only for a sibling whose class
// derives from both. The first such sibling wins.
void ServerConsole::_find_server() {
  server_node_.reset();
  vz::Node* parent = get_parent();
  if (!parent) return;
  for (vz::Node* sibling : parent->get_children()) {
    if (sibling != this && dynamic_cast<ServerControl*>(sibling)) {
      server_node_.reset(sibling);
      return;
    }
  }
}

// A search that found nothing is repeated on the next call, so a server added after the console is
// still picked up.
ServerControl* ServerConsole::get_server() {
  if (!server_node_) _find_server();
  return dynamic_cast<ServerControl*>(server_node_.get());
}

void ServerConsole::_ready() {
  _find_server();
  // A server that failed to start is on its way out: no banner, no input.
  if (get_tree() && get_tree()->is_quit_requested()) return;
  _print(banner_text());
  if (handle_signals) _install_signal_handlers();
  // Both flags are set before the thread starts: the loop would end at once if running were false,
  // and is_reader_running is already true when _ready returns. A negative descriptor starts no
  // thread.
  if (input_fd_ >= 0) {
    running = true;
    reader_alive_ = true;
    reader_ = std::thread([this] { _reader_loop(); });
  }
}

// The join waits for the reader to notice the cleared flag, normally within one poll interval of
// 100 ms.
void ServerConsole::_exit_tree() {
  running = false;
  if (reader_.joinable()) reader_.join();
  _restore_signal_handlers();
}

void ServerConsole::_install_signal_handlers() {
  // A second install would save our own handler as the old one, and the original could then never
  // be restored.
  if (signals_installed_) return;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // Cleared before the handlers go in, so a signal left over from an earlier console does not stop
  // this one.
  g_stop_signal = 0;
  sigaction(SIGINT, &sa, &g_old_int);
  sigaction(SIGTERM, &sa, &g_old_term);
  signals_installed_ = true;
}

void ServerConsole::_restore_signal_handlers() {
  if (!signals_installed_) return;
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
  signals_installed_ = false;
}

// Worker thread: reads and splits lines, nothing else. It wakes at least every
// POLL_INTERVAL_MS to see whether it should end, and ends at end of input.
void ServerConsole::_reader_loop() {
  // State that outlives one read: partial holds the start of a line whose line feed has not
  // arrived, and discarding says that the rest of an overlong line is still being skipped.
  std::string partial;
  bool discarding = false;
  char buf[4096];
  while (running.load()) {
    pollfd p{input_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, POLL_INTERVAL_MS);
    if (r < 0) {
      // A signal interrupted the wait, which is no input error; the loop goes round and looks at
      // running again.
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) continue;
    // The descriptor is not open. Poll would report this at once every time, so going on would
    // spin.
    if (p.revents & POLLNVAL) break;
    ssize_t n = ::read(input_fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (n == 0) break;  // end of input: no more commands, the server goes on
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    // An overlong line is skipped up to its line feed, never held whole.
    while (!chunk.empty()) {
      const auto nl = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, nl);
      // The length is checked before appending, so partial never exceeds MAX_LINE_LENGTH. With
      // 4000 bytes held, a piece of 96 still fits and one of 97 drops the line. The counter goes
      // up once per dropped line, since discarding is then set.
      if (!discarding && partial.size() + piece.size() > MAX_LINE_LENGTH) {
        discarding = true;
        partial.clear();
        ++overlong_lines_;
      }
      if (!discarding) partial.append(piece);
      if (nl == std::string_view::npos) break;
      chunk.remove_prefix(nl + 1);
      // The line feed ends the dropped line; the next byte starts a fresh one that is read
      // normally.
      if (discarding) {
        discarding = false;
        continue;
      }
      // Typed bytes that are not UTF-8 become U+FFFD here, before any
      // command passes them on to pilots or the log.
      std::string line = trim(repair_utf8(partial));
      partial.clear();
      if (line.empty()) continue;
      std::lock_guard<std::mutex> lock(pending_mutex_);
      pending_.push_back(std::move(line));
    }
  }
  // On shutdown an unfinished line is thrown away; only end of input or a read error lets it
  // through below.
  if (!running.load()) {
    reader_alive_ = false;
    return;
  }
  // A last line without a line feed still counts.
  std::string line = discarding ? std::string() : trim(repair_utf8(partial));
  if (!line.empty()) {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.push_back(std::move(line));
  }
  reader_alive_ = false;
}

// Runs once a frame: first a pending stop signal, then the notice about dropped lines, then the
// queued commands in the order they were typed.
void ServerConsole::_process(double) {
  if (g_stop_signal && signals_installed_) {
    g_stop_signal = 0;
    std::string reply = execute_command("stop");
    _print(reply);
  }
  // The exchange reads and clears the counter in one step, so a line dropped meanwhile by the
  // reader is not lost. Several dropped between two frames share one message.
  if (int n = overlong_lines_.exchange(0); n > 0) _print("ERROR: Line too long (over " + std::to_string(MAX_LINE_LENGTH) + " bytes), ignored");
  std::deque<std::string> lines;
  {
    // The lock is held only for the swap. Commands run without it, so a slow one does not block
    // the reader, and lines arriving meanwhile wait for the next frame.
    std::lock_guard<std::mutex> lock(pending_mutex_);
    lines.swap(pending_);
  }
  for (const auto& line : lines) _process_line(line);
}

void ServerConsole::_process_line(const std::string& line) {
  if (line.empty()) return;
  // The line enters the history before it runs, so unknown commands are kept as well.
  command_history.push_back(line);
  while (command_history.size() > MAX_HISTORY) command_history.pop_front();
  auto [word, rest] = split_command(line);
  // Only the command word is lowered, so "KICK Bob" runs kick for "Bob" with the name's case
  // intact.
  std::string reply = execute_command(lower(word), rest);
  if (!reply.empty()) _print(reply);
  command_executed.emit(line, reply);
}

// Only the first space separates: "say hello all" gives "say" and "hello all", and a further space
// right after it stays in the rest. Without a space the second part is empty.
std::pair<std::string, std::string> ServerConsole::split_command(std::string_view line) {
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return {std::string(line), std::string()};
  return {std::string(line.substr(0, sp)), std::string(line.substr(sp + 1))};
}

std::string ServerConsole::execute_line(std::string_view line) {
  auto [word, rest] = split_command(line);
  return execute_command(word, rest);
}

// Fractions are dropped: 65.9 gives "1:05" and 3725 gives "1:02:05". Negative, infinite and NaN
// values give "0:00", since converting the last two to an integer is undefined.
std::string ServerConsole::format_duration(double seconds) {
  long long s = (std::isfinite(seconds) && seconds > 0) ? static_cast<long long>(seconds) : 0;
  long long h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
  if (h > 0) return fmt_line("%lld:%02lld:%02lld", h, m, sec);
  return fmt_line("%lld:%02lld", m, sec);
}

const std::vector<ServerConsole::Command>& ServerConsole::commands() {
  using S = ServerConsole;
  // Lookup, help text and dispatch all use this table, so a new command needs a row here and its
  // method. The lambdas capture nothing, which lets them convert to the plain function pointer in
  // Command.
  static const std::vector<Command> table = {
      {{"help", "?"}, "help", "Show this help message", [](S&, const std::string&) { return S::help_text(); }},
      {{"status"}, "status", "Show server status", [](S& c, const std::string&) { return c._cmd_status(); }},
      {{"players"}, "players", "List connected players", [](S& c, const std::string&) { return c._cmd_players(); }},
      {{"kick"}, "kick <name>", "Kick a player", [](S& c, const std::string& a) { return c._cmd_kick(a); }},
      {{"ban"}, "ban <name> [hrs]", "Ban a player (default 24 hours)",
       [](S& c, const std::string& a) { return c._cmd_ban(a); }},
      {{"say"}, "say <message>", "Broadcast a message to all players",
       [](S& c, const std::string& a) { return c._cmd_say(a); }},
      {{"map"}, "map <mapname>", "Change to a different map", [](S& c, const std::string& a) { return c._cmd_map(a); }},
      {{"mode"}, "mode <modename>", "Change game mode (ctf, deathmatch, turf)",
       [](S& c, const std::string& a) { return c._cmd_mode(a); }},
      {{"restart"}, "restart", "Restart the current match", [](S& c, const std::string&) { return c._cmd_restart(); }},
      {{"stop", "quit", "exit"}, "stop", "Shutdown the server", [](S& c, const std::string&) { return c._cmd_stop(); }},
      {{"config"}, "config", "Show current configuration", [](S& c, const std::string&) { return c._cmd_config(); }},
      {{"stats"}, "stats", "Show server statistics", [](S& c, const std::string&) { return c._cmd_stats(); }},
  };
  return table;
}

std::string ServerConsole::help_text() {
  std::string s = "\nAvailable Commands:\n-------------------\n";
  for (const Command& c : commands()) {
    std::string usage = c.usage;
    // Pads the usage to 18 columns so the dashes line up; a longer one still gets one space before
    // its dash.
    usage.resize(std::max<std::size_t>(usage.size() + 1, 18), ' ');
    s += "  " + usage + "- " + c.help + "\n";
  }
  return s;
}

std::string ServerConsole::execute_command(const std::string& command, const std::string& args) {
  for (const Command& c : commands())
    for (const char* name : c.names)
      if (command == name) return c.run(*this, args);
  return "Unknown command: " + command + ". Type 'help' for available commands.";
}

std::string ServerConsole::_cmd_say(const std::string& args) {
  if (args.empty()) return "Usage: say <message>";
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  server->admin_broadcast(args);
  return "Broadcast: " + args;
}

std::string ServerConsole::_cmd_map(const std::string& args) {
  if (args.empty()) return "Usage: map <mapname>\nAvailable maps: arena_01, arena_02, arena_03";
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  server->admin_change_map(args);
  return "Changing map to: " + args;
}

// The name is checked before the server is looked up, so an unknown mode gets the same answer with
// or without a server.
std::string ServerConsole::_cmd_mode(const std::string& args) {
  const auto& modes = ServerConfig::known_modes();
  if (args.empty()) return "Usage: mode <modename>\nAvailable modes: deathmatch, ctf, turf";
  // A name that is no mode keeps the current game.
  if (std::find(modes.begin(), modes.end(), args) == modes.end())
    return "Unknown mode: " + args + "\nAvailable modes: deathmatch, ctf, turf";
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  server->admin_change_mode(args);
  return "Changing mode to: " + args;
}

std::string ServerConsole::_cmd_restart() {
  ServerControl* server = get_server();
  // A missing server and a refused restart share this reply; the test for null must come first.
  if (!server || !server->restart_match()) return "ERROR: No active game";
  return "Restarting match...";
}

std::string ServerConsole::_cmd_status() {
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  vz::Variant st = server->get_server_stats();
  std::string s = "\nServer Status:\n--------------\n";
  s += "  Uptime:      " + format_duration(num_of(st, "uptime")) + "\n";
  s += fmt_line("  Players:     %lld / %lld\n", int_of(st, "players"), int_of(st, "max_players"));
  s += "  Map:         " + sanitize_text(str_of(st, "map")) + "\n";
  s += "  Mode:        " + sanitize_text(str_of(st, "mode")) + "\n";
  s += fmt_line("  Tick Rate:   %lld Hz\n", int_of(st, "tick_rate"));
  s += fmt_line("  Ticks:       %lld\n", int_of(st, "tick_count"));
  return s;
}

// Connection time is the current Unix time minus connected_at. If the clock was set back the
// difference can be negative, which format_duration shows as "0:00".
std::string ServerConsole::_cmd_players() {
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  vz::Variant list = server->get_player_list();
  if (!list.is_array() || list.empty()) return "No players connected.";
  const double now = vz::Platform::get_unix_time();
  std::string s = "Connected Players:\n------------------";
  for (const auto& p : list) {
    // Appended piece by piece: "\n" + temporary trips a false -Wrestrict at -O3.
    s += '\n';
    s += fmt_line("  [%lld] ", int_of(p, "peer_id"));
    s += sanitize_text(str_of(p, "username"), MAX_LOGGED_NAME_LENGTH);
    s += fmt_line(" (Team %lld) - ", int_of(p, "team"));
    s += format_duration(now - num_of(p, "connected_at"));
  }
  return s;
}

std::string ServerConsole::_cmd_kick(const std::string& args) {
  if (args.empty()) return "Usage: kick <playername> [reason]";
  // The first word is the name and everything after it the reason, so "kick bob too much spam"
  // needs no quotes.
  auto [name, reason] = split_command(args);
  if (reason.empty()) reason = "Kicked by admin";
  ServerControl* server = get_server();
  if (server && server->admin_kick(name, reason)) return "Kicked player: " + name;
  return "Player not found: " + name;
}

std::string ServerConsole::_cmd_ban(const std::string& args) {
  if (args.empty()) return "Usage: ban <playername> [hours]";
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    auto sp = args.find(' ', start);
    words.push_back(args.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  const std::string& name = words[0];
  // Only the second word counts as the hours and later ones are ignored: "ban bob 12h" bans for 12
  // hours, "ban bob" for 24.
  int hours = words.size() > 1 ? digits_to_int(words[1]) : 24;
  ServerControl* server = get_server();
  if (server && server->admin_ban(name, hours)) return fmt_line("Banned player: %s for %d hours", name.c_str(), hours);
  return "Player not found: " + name;
}

std::string ServerConsole::_cmd_stop() {
  // A second stop (a repeated signal, say) must not stop the server twice.
  if (!stopping_) {
    // Set before stop_server is called, so a stop arriving while the server shuts down only gets
    // the reply.
    stopping_ = true;
    _print("Shutting down server...");
    if (ServerControl* server = get_server()) server->stop_server();
    // stop_server leaves quitting to its caller, so the exit is scheduled here. A console outside
    // the tree has no timer to wait on and skips it.
    if (is_inside_tree()) run(_quit_later());
  }
  return "Shutting down...";
}

// Suspends for QUIT_DELAY instead of blocking, so frames go on running for that second before the
// program exits with code 0.
vz::Task<> ServerConsole::_quit_later() {
  co_await get_tree()->create_timer(QUIT_DELAY)->timeout;
  get_tree()->quit(0);
}

// Lists a chosen few settings; the passwords and the API key are left out because replies may also
// go to the remote console.
std::string ServerConsole::_cmd_config() {
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  const ServerConfig& c = server->get_config();
  std::string s = "\nServer Configuration:\n---------------------\n";
  s += "  Name:         " + c.server_name + "\n";
  s += fmt_line("  Port:         %d\n", c.port);
  s += fmt_line("  Max Players:  %d\n", c.max_players);
  s += fmt_line("  Tick Rate:    %d Hz\n", c.tick_rate);
  s += "  Game Mode:    " + c.default_game_mode + "\n";
  s += "  Map:          " + c.default_map + "\n";
  s += "  Region:       " + c.server_region + "\n";
  s += std::string("  API Enabled:  ") + (c.api_enabled ? "Yes" : "No") + "\n";
  return s;
}

std::string ServerConsole::_cmd_stats() {
  ServerControl* server = get_server();
  if (!server) return NO_SERVER;
  vz::Variant st = server->get_server_stats();
  const double mb = static_cast<double>(vz::Platform::get_memory_usage()) / 1024.0 / 1024.0;
  std::string s = "\nServer Statistics:\n------------------\n";
  s += "  Uptime:        " + format_duration(num_of(st, "uptime")) + "\n";
  s += fmt_line("  Total Ticks:   %lld\n", int_of(st, "tick_count"));
  s += fmt_line("  Memory Usage:  %.1f MB\n", mb);
  s += fmt_line("  Active Conns:  %lld\n", int_of(st, "players"));
  s += "  Peak Players:  (not tracked)\n";
  return s;
}

}  // namespace game
