// Load tool: connects N headless pilots over WebSocket to a running server,
// answers its authentication request, flies them with random input records
// at 60 per second and measures what comes back.
//
//   bench_load_pilots --port=7777 --pilots=64 --seconds=60 [--host=127.0.0.1]
//                     [--pid=<server pid>] [--log=<server.log>]
//
// Reports the bytes received per pilot per second, snapshots per pilot per
// second, snapshots lost (gaps in the snapshot sequence) and calls refused
// by the local transport; with --pid the server's CPU share over the run;
// with --log the server's last "Tick stats" line (the server logs it every
// ten seconds at log level 3).
#include <utility>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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
  unsigned long long snapshots = 0;
  unsigned long long lost = 0;
  unsigned long long refused = 0;
  unsigned long long last_seq = 0;
  long long seq = 0;
};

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

// The varint sequence number after the snapshot's first byte.
unsigned long long snapshot_seq(const std::vector<std::uint8_t>& bytes) {
  unsigned long long v = 0;
  int shift = 0;
  for (std::size_t i = 1; i < bytes.size() && shift < 63; ++i, shift += 7) {
    v |= static_cast<unsigned long long>(bytes[i] & 0x7f) << shift;
    if (!(bytes[i] & 0x80)) break;
  }
  return v;
}

void on_frame(Pilot& p, const std::string& frame) {
  p.bytes += frame.size();
  nlohmann::json call = nlohmann::json::from_msgpack(frame, true, false);
  if (!call.is_array() || call.size() != 3 || !call[0].is_string() || !call[1].is_string()) return;
  const std::string path = call[0], method = call[1];
  if (path == "Server" && method == "_request_auth") {
    std::string out = vz::Multiplayer::encode_call("Server", "authenticate", nlohmann::ordered_json::array({"anonymous"}));
    if (!p.peer->put_packet(1, std::make_shared<const std::string>(out), vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE))
      ++p.refused;
    p.authenticated = true;
  } else if (path == "NetworkManager" && method == "sync_game_state" && call[2].is_array() && !call[2].empty() &&
             call[2][0].is_binary()) {
    const auto& bin = call[2][0].get_binary();
    unsigned long long seq = snapshot_seq(bin);
    if (p.last_seq && seq > p.last_seq + 1) p.lost += seq - p.last_seq - 1;
    p.last_seq = seq;
    ++p.snapshots;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string host = arg(argc, argv, "host", "127.0.0.1");
  const int port = std::stoi(arg(argc, argv, "port", "7777"));
  const int count = std::stoi(arg(argc, argv, "pilots", "64"));
  const double seconds = std::stod(arg(argc, argv, "seconds", "60"));
  const std::string pid = arg(argc, argv, "pid", "");
  const std::string log_path = arg(argc, argv, "log", "");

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
  const long long cpu_start = pid.empty() ? -1 : cpu_ticks(pid);
  auto next_input = start;
  const auto input_interval = std::chrono::microseconds(1000000 / 60);
  while (clock::now() - start < std::chrono::duration<double>(seconds)) {
    for (auto& p : pilots) p.peer->poll();
    if (clock::now() >= next_input) {
      next_input += input_interval;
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
  const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
  const long long cpu_end = pid.empty() ? -1 : cpu_ticks(pid);

  int connected = 0, gone = 0, failed = 0;
  unsigned long long bytes = 0, snaps = 0, lost = 0, refused = 0;
  for (auto& p : pilots) {
    connected += p.connected;
    gone += p.gone;
    failed += p.failed;
    bytes += p.bytes;
    snaps += p.snapshots;
    lost += p.lost;
    refused += p.refused;
  }
  std::printf("pilots %d: connected %d, failed %d, dropped by the server %d, %.1f s\n", count, connected, failed, gone,
              elapsed);
  std::printf("received per pilot: %.0f bytes/s, %.1f snapshots/s\n", bytes / elapsed / count,
              snaps / elapsed / count);
  std::printf("snapshots lost: %llu (%.3f%%), input records refused locally: %llu\n", lost,
              snaps + lost ? 100.0 * lost / (snaps + lost) : 0.0, refused);
  if (cpu_start >= 0 && cpu_end >= 0)
    std::printf("server CPU: %.1f%% of one core\n",
                100.0 * (cpu_end - cpu_start) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed);
  if (!log_path.empty()) {
    std::ifstream in(log_path);
    std::string line, last;
    while (std::getline(in, line))
      if (line.find("Tick stats:") != std::string::npos) last = line;
    if (!last.empty()) std::printf("server: %s\n", last.c_str());
  }
  for (auto& p : pilots) p.peer->close();
  return 0;
}
