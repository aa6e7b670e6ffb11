// Load tool: connects N headless pilots over WebSocket to a running server,
// answers its authentication request, flies them with random input records
// at 60 per second and measures what comes back.
//
//   bench_load_pilots --port=7777 --pilots=64 --seconds=60 [--host=127.0.0.1]
//                     [--tick-rate=60] [--processes=1] [--pid=<server pid>]
//                     [--log=<server.log>]
//   bench_load_pilots --help
//
// With --processes=N the pilots are shared out over N processes, whose
// figures are added up: one process holds about 150 pilots before its own
// loop falls behind, and then it, not the server, is the limit; the report
// says so.
//
// Reports the bytes received per pilot per second (call frames, without the
// WebSocket framing), snapshots per pilot per second, snapshots lost and
// calls refused by the local transport; with --pid the server's CPU share
// and memory over the run; with --log (the server's log, or its standard
// output, which also carries the network warnings) the "Tick stats" lines
// written during the run (one every ten seconds at log level 3) and the
// warnings about dropped input, dropped messages and skipped ticks.
//
// Snapshot sequence numbers cannot show a loss: the server numbers only the
// frames its transport accepted. A loss shows as a hole in the snapshots'
// server clock instead, counted against the tick rate; ticks the server
// skipped because it fell behind count as lost too. Losses after each
// pilot's first seconds are given apart: the server's busiest moment is the
// start, when every pilot joins at once.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"

namespace {

struct Pilot {
  std::unique_ptr<vz::WebSocketClientPeer> peer;
  bool connected = false;
  bool failed = false;
  bool gone = false;
  bool authenticated = false;
  unsigned long long bytes = 0;
  unsigned long long frames = 0;
  unsigned long long snapshots = 0;
  unsigned long long undecodable = 0;
  unsigned long long refused = 0;
  double first_time = -1.0;  // server clock of the first and last snapshot
  double last_time = -1.0;
  double settled_time = -1.0;  // of the first snapshot after the joining seconds
  unsigned long long settled_snapshots = 0;
  long long seq = 0;
  std::map<std::string, unsigned long long> calls;  // other calls by method
};

// A pilot's first seconds, while the others are still joining.
constexpr double JOINING_SECONDS = 3.0;

constexpr const char* USAGE = R"(Flies headless pilots against a running server and reports what they receive.

  bench_load_pilots --port=N [options]

  --port=N          the server's WebSocket port (7777)
  --host=ADDR       its address (127.0.0.1)
  --pilots=N        how many pilots to connect (64)
  --seconds=S       how long to fly them (60)
  --tick-rate=R     the server's tick rate, to count lost snapshots (60)
  --processes=N     share the pilots out over N processes (1)
  --pid=PID         the server's process: its CPU share and memory
  --log=FILE        its log or standard output: its "Tick stats" and warnings
  --help            this text
)";

std::string arg(int argc, char** argv, const std::string& key, const std::string& fallback) {
  const std::string prefix = "--" + key + "=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
  }
  return fallback;
}

// utime + stime of a process, in clock ticks; -1 when unreadable.
long long cpu_ticks(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// Resident memory of a process in KiB; -1 when unreadable.
long long rss_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

// The server clock of a snapshot frame: after the head byte, the sequence
// number, the baseline's (not in a key frame), then an f64. False when short.
bool snapshot_time(const std::vector<std::uint8_t>& b, double& out) {
  if (b.empty() || (b[0] & 0xF0) != 0x10) return false;
  std::size_t i = 1;
  const int varints = (b[0] & 1) ? 1 : 2;
  for (int n = 0; n < varints; ++n) {
    while (i < b.size() && (b[i] & 0x80)) ++i;
    if (i++ >= b.size()) return false;
  }
  if (i + 8 > b.size()) return false;
  std::uint64_t bits = 0;
  for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(b[i + k]) << (8 * k);
  out = std::bit_cast<double>(bits);
  return std::isfinite(out);
}

void on_call(Pilot& p, const nlohmann::ordered_json& call);

void on_frame(Pilot& p, const std::string& frame) {
  p.bytes += frame.size();
  ++p.frames;
  auto calls = vz::Multiplayer::decode_frame(frame);
  if (calls.empty()) ++p.undecodable;
  for (const auto& call : calls) on_call(p, call);
}

void on_call(Pilot& p, const nlohmann::ordered_json& call) {
  if (!call.is_array() || call.size() != 3 || !call[0].is_string() || !call[1].is_string()) {
    ++p.undecodable;
    return;
  }
  const std::string& path = call[0].get_ref<const std::string&>();
  const std::string& method = call[1].get_ref<const std::string&>();
  if (path == "Server" && method == "_request_auth") {
    std::string out = vz::Multiplayer::encode_call("Server", "authenticate", nlohmann::ordered_json::array({"anonymous"}));
    if (!p.peer->put_packet(1, std::make_shared<const std::string>(out), vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE))
      ++p.refused;
    p.authenticated = true;
  } else if (path == "NetworkManager" && method == "sync_game_state") {
    double t = 0.0;
    if (!call[2].is_array() || call[2].empty() || !call[2][0].is_binary() ||
        !snapshot_time(call[2][0].get_binary(), t)) {
      ++p.undecodable;
      return;
    }
    if (p.first_time < 0.0) p.first_time = t;
    p.last_time = t;
    ++p.snapshots;
    if (t >= p.first_time + JOINING_SECONDS) {
      if (p.settled_time < 0.0) p.settled_time = t;
      ++p.settled_snapshots;
    }
  } else {
    ++p.calls[method];
  }
}

struct TickStats {
  long long ticks = 0;
  double weighted_ms = 0.0;  // sum of window mean x window ticks
  double worst_ms = 0.0;
  int windows = 0;
  int rate_limit_lines = 0;
  long long inputs_dropped = 0;
  int message_drop_lines = 0;
  int behind_lines = 0;
  long long ticks_skipped = 0;
  long long ticks_folded = 0;
  double busy_share = 0.0;  // sum over windows of the server's own "% of a core"
  double game_share = 0.0;  // of which its game thread
  int warnings = 0;
};

// Numbers after `key` in a log line; false when absent.
bool number_after(const std::string& line, const std::string& key, double& out) {
  auto at = line.find(key);
  if (at == std::string::npos) return false;
  try {
    out = std::stod(line.substr(at + key.size()));
  } catch (...) {
    return false;
  }
  return true;
}

TickStats read_log(const std::string& path, std::streamoff from) {
  TickStats st;
  std::ifstream in(path);
  in.seekg(from);
  std::string line;
  while (std::getline(in, line)) {
    double v = 0.0;
    if (line.find("Tick stats:") != std::string::npos) {
      double ticks = 0.0, mean = 0.0, worst = 0.0;
      if (number_after(line, "Tick stats: ", ticks) && number_after(line, "mean ", mean) &&
          number_after(line, "worst ", worst)) {
        st.ticks += static_cast<long long>(ticks);
        st.weighted_ms += mean * ticks;
        st.worst_ms = std::max(st.worst_ms, worst);
        ++st.windows;
        if (number_after(line, "per frame, ", v)) st.busy_share += v;
        if (number_after(line, "game thread ", v)) st.game_share += v;
        if (number_after(line, "%), ", v)) st.ticks_folded += static_cast<long long>(v);
      }
    }
    if (line.find("[WARN]") == std::string::npos) continue;
    ++st.warnings;
    if (line.find("Rate limit exceeded") != std::string::npos) {
      ++st.rate_limit_lines;
      const auto peer = line.find("peer_id=");
      if (peer != std::string::npos && line.find("inputs dropped") != std::string::npos &&
          number_after(line.substr(peer), ": ", v))
        st.inputs_dropped += static_cast<long long>(v);
    } else if (line.find("dropped a message") != std::string::npos) {
      ++st.message_drop_lines;
    } else if (line.find("fell behind") != std::string::npos) {
      ++st.behind_lines;
      if (number_after(line, "snapshot of their frame, ", v)) st.ticks_skipped += static_cast<long long>(v);
    }
  }
  return st;
}

// What one process of pilots saw.
struct Totals {
  long long connected = 0, gone = 0, failed = 0;
  unsigned long long bytes = 0, frames = 0, snaps = 0, lost = 0, refused = 0, undecodable = 0, inputs = 0;
  unsigned long long late_inputs = 0, input_rounds = 0;
  unsigned long long settled_snaps = 0, settled_lost = 0;  // after each pilot's joining seconds
  double elapsed = 0.0;
  double cpu_seconds = 0.0;  // of the process itself
  std::map<std::string, unsigned long long> calls;

  void add(const Totals& o) {
    connected += o.connected, gone += o.gone, failed += o.failed;
    bytes += o.bytes, frames += o.frames, snaps += o.snaps, lost += o.lost, refused += o.refused;
    undecodable += o.undecodable, inputs += o.inputs, late_inputs += o.late_inputs, input_rounds += o.input_rounds;
    settled_snaps += o.settled_snaps, settled_lost += o.settled_lost;
    elapsed = std::max(elapsed, o.elapsed);
    cpu_seconds = std::max(cpu_seconds, o.cpu_seconds);  // the busiest process
    for (auto& [m, n] : o.calls) calls[m] += n;
  }
  std::string write() const {
    std::ostringstream out;
    out.precision(17);
    out << connected << ' ' << gone << ' ' << failed << ' ' << bytes << ' ' << frames << ' ' << snaps << ' ' << lost
        << ' ' << refused << ' ' << undecodable << ' ' << inputs << ' ' << late_inputs << ' ' << input_rounds << ' '
        << elapsed << ' ' << cpu_seconds << ' ' << settled_snaps << ' ' << settled_lost << ' ' << calls.size();
    for (auto& [m, n] : calls) out << ' ' << m << ' ' << n;
    return out.str();
  }
  static bool read(const std::string& text, Totals& t) {
    std::istringstream in(text);
    std::size_t n = 0;
    in >> t.connected >> t.gone >> t.failed >> t.bytes >> t.frames >> t.snaps >> t.lost >> t.refused >> t.undecodable >>
        t.inputs >> t.late_inputs >> t.input_rounds >> t.elapsed >> t.cpu_seconds >> t.settled_snaps >>
        t.settled_lost >> n;
    for (std::size_t i = 0; i < n && in; ++i) {
      std::string m;
      unsigned long long c = 0;
      in >> m >> c;
      t.calls[m] += c;
    }
    return static_cast<bool>(in);
  }
};

Totals fly(const std::string& host, int port, int count, double seconds, double tick_rate) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> control(-1.0, 1.0);
  std::bernoulli_distribution fire(0.05);

  std::vector<Pilot> pilots(static_cast<std::size_t>(count));
  for (auto& p : pilots) {
    p.peer = std::make_unique<vz::WebSocketClientPeer>();
    Pilot* self = &p;
    p.peer->connected_to_server.connect([self] { self->connected = true; });
    p.peer->connection_failed.connect([self] { self->failed = true; });
    p.peer->server_disconnected.connect([self] { self->gone = true; });
    p.peer->packet_received.connect([self](int, const std::string& f) { on_frame(*self, f); });
    p.peer->create_client("ws://" + host + ":" + std::to_string(port) + "/");
  }

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const long long own_start = cpu_ticks("self");
  auto next_input = start;
  const auto input_interval = std::chrono::microseconds(1000000 / 60);
  Totals t;
  while (clock::now() - start < std::chrono::duration<double>(seconds)) {
    for (auto& p : pilots) p.peer->poll();
    const auto now = clock::now();
    if (now >= next_input) {
      next_input += input_interval;
      ++t.input_rounds;
      // A loop that fell more than a record behind resumes at the present
      // rather than sending a burst the server's rate limit would drop.
      if (now - next_input > input_interval) {
        ++t.late_inputs;
        next_input = now + input_interval;
      }
      for (auto& p : pilots) {
        if (!p.connected || p.gone || !p.authenticated) continue;
        nlohmann::ordered_json record = {{"seq", ++p.seq},
                                         {"time", p.seq * 16},
                                         {"thrust", control(rng)},
                                         {"rotation", control(rng)},
                                         {"fire_bullet", fire(rng)},
                                         {"fire_bomb", false}};
        std::string out = vz::Multiplayer::encode_call("NetworkManager", "send_player_input",
                                                       nlohmann::ordered_json::array({record}));
        if (!p.peer->put_packet(1, std::make_shared<const std::string>(out),
                                vz::MultiplayerPeer::TRANSFER_MODE_UNRELIABLE_ORDERED))
          ++p.refused;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.elapsed = std::chrono::duration<double>(clock::now() - start).count();
  t.cpu_seconds = (cpu_ticks("self") - own_start) / static_cast<double>(sysconf(_SC_CLK_TCK));
  // Snapshots missing between two of the server's clock readings, `got` received.
  auto holes = [tick_rate](double from, double to, unsigned long long got) -> unsigned long long {
    const long long expected = std::llround((to - from) * tick_rate) + 1;
    return expected > static_cast<long long>(got) ? static_cast<unsigned long long>(expected) - got : 0;
  };
  for (auto& p : pilots) {
    t.connected += p.connected;
    t.gone += p.gone;
    t.failed += p.failed;
    t.bytes += p.bytes;
    t.snaps += p.snapshots;
    t.refused += p.refused;
    t.undecodable += p.undecodable;
    t.frames += p.frames;
    t.inputs += static_cast<unsigned long long>(p.seq);
    for (auto& [m, n] : p.calls) t.calls[m] += n;
    t.settled_snaps += p.settled_snapshots;
    if (p.snapshots > 0) t.lost += holes(p.first_time, p.last_time, p.snapshots);
    if (p.settled_snapshots > 0) t.settled_lost += holes(p.settled_time, p.last_time, p.settled_snapshots);
  }
  for (auto& p : pilots) p.peer->close();
  return t;
}

// Runs `count` pilots over `processes` child processes and adds up their figures.
bool fly_in_processes(const std::string& host, int port, int count, double seconds, double tick_rate, int processes,
                      Totals& sum) {
  struct Child {
    pid_t pid;
    int fd;
  };
  std::vector<Child> children;
  for (int i = 0; i < processes; ++i) {
    const int share = count / processes + (i < count % processes ? 1 : 0);
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(fds[0]);
      const std::string text = fly(host, port, share, seconds, tick_rate).write();
      const ssize_t written = ::write(fds[1], text.data(), text.size());
      _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    children.push_back({pid, fds[0]});
  }
  bool ok = true;
  for (const Child& c : children) {
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(c.fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    Totals t;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Totals::read(text, t)) {
      ok = false;
      continue;
    }
    sum.add(t);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
  const std::string host = arg(argc, argv, "host", "127.0.0.1");
  int port = 0, count = 0, processes = 1;
  double seconds = 0.0, tick_rate = 0.0;
  try {
    port = std::stoi(arg(argc, argv, "port", "7777"));
    count = std::max(1, std::stoi(arg(argc, argv, "pilots", "64")));
    seconds = std::stod(arg(argc, argv, "seconds", "60"));
    tick_rate = std::stod(arg(argc, argv, "tick-rate", "60"));
    processes = std::clamp(std::stoi(arg(argc, argv, "processes", "1")), 1, count);
  } catch (const std::exception&) {
    std::fprintf(stderr, "bench_load_pilots: a number option is not a number\n\n%s", USAGE);
    return 2;
  }
  const std::string pid = arg(argc, argv, "pid", "");
  const std::string log_path = arg(argc, argv, "log", "");

  std::streamoff log_start = 0;
  if (!log_path.empty()) {
    std::ifstream in(log_path, std::ios::ate);
    if (in) log_start = in.tellg();
  }

  const long long cpu_start = pid.empty() ? -1 : cpu_ticks(pid);
  const long long rss_start = pid.empty() ? -1 : rss_kib(pid);
  const auto started = std::chrono::steady_clock::now();
  Totals t;
  if (processes == 1) {
    t = fly(host, port, count, seconds, tick_rate);
  } else if (!fly_in_processes(host, port, count, seconds, tick_rate, processes, t)) {
    std::fprintf(stderr, "bench_load_pilots: a pilot process failed\n");
    return 1;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long long cpu_end = pid.empty() ? -1 : cpu_ticks(pid);
  const long long rss_end = pid.empty() ? -1 : rss_kib(pid);
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double flown = t.elapsed > 0.0 ? t.elapsed : elapsed;

  std::printf("pilots %d in %d process%s: connected %lld, failed %lld, dropped by the server %lld, %.1f s\n", count,
              processes, processes == 1 ? "" : "es", t.connected, t.failed, t.gone, flown);
  std::printf("received per pilot: %.0f bytes/s, %.1f snapshots/s\n", t.bytes / flown / count,
              t.snaps / flown / count);
  std::printf("frames received per pilot: %.1f per second\n", t.frames / flown / count);
  auto percent = [](unsigned long long lost, unsigned long long got) {
    return lost + got ? 100.0 * static_cast<double>(lost) / static_cast<double>(lost + got) : 0.0;
  };
  std::printf("snapshots lost: %llu (%.3f%%), undecodable frames: %llu\n", t.lost, percent(t.lost, t.snaps),
              t.undecodable);
  std::printf("snapshots lost after each pilot's first %.0f s: %llu (%.3f%%)\n", JOINING_SECONDS, t.settled_lost,
              percent(t.settled_lost, t.settled_snaps));
  std::printf("input records sent: %.1f per pilot per second; calls refused locally: %llu; late input rounds: %llu\n",
              t.inputs / flown / count, t.refused, t.late_inputs);
  for (auto& [m, n] : t.calls)
    std::printf("other calls received: %s %.1f per pilot per second\n", m.c_str(), n / flown / count);
  if (cpu_start >= 0 && cpu_end >= 0)
    std::printf("server CPU: %.1f%% of one core\n", 100.0 * (cpu_end - cpu_start) / hz / elapsed);
  if (rss_start >= 0 && rss_end >= 0)
    std::printf("server memory: %.1f MiB resident at the start, %.1f MiB at the end\n", rss_start / 1024.0,
                rss_end / 1024.0);
  const double own_share = flown > 0.0 ? 100.0 * t.cpu_seconds / flown : 0.0;
  std::printf("load tool CPU: %.1f%% of one core in its busiest process\n", own_share);
  // A loop that used most of its core measured itself as much as the server
  // (late input rounds alone also come from a busy machine).
  const bool tool_limit = own_share > 80.0;
  if (tool_limit)
    std::printf("the load tool was the limit: run it with more processes (--processes=%d)\n",
                std::min(count, processes * 2));
  if (!log_path.empty()) {
    TickStats st = read_log(log_path, log_start);
    if (st.windows)
      std::printf("server ticks: %lld in %d windows, mean %.3f ms, worst %.3f ms per frame, %.1f%% of a core by its own "
                  "count (game thread %.1f%%); %lld ticks folded into the snapshot of their frame\n",
                  st.ticks, st.windows, st.weighted_ms / std::max(1LL, st.ticks), st.worst_ms,
                  st.busy_share / st.windows, st.game_share / st.windows, st.ticks_folded);
    else
      std::printf("server ticks: no Tick stats line during the run (log level 3?)\n");
    std::printf("server warnings: %d; input rate limit: %d lines, %lld inputs dropped; dropped messages: %d peers; "
                "fell behind: %d lines, %lld ticks skipped\n",
                st.warnings, st.rate_limit_lines, st.inputs_dropped, st.message_drop_lines, st.behind_lines,
                st.ticks_skipped);
  }
  return 0;
}
