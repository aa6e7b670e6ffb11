// Team modes on the real server executable, flown by WebSocket pilots that
// steer their ships from the server's state snapshots: a capture of the enemy
// flag, a zone taken in turf, and the rotation through the three modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "engine/net/multiplayer.h"
#include "engine/net/websocket_client_peer.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game_modes/sync_values.h"
#include "scripts/game/snapshot_codec.h"
#include "tests/server_e2e/server_e2e_support.h"

using namespace std::chrono_literals;
using server_e2e::Server;
using vz::Variant;

namespace {

// A pilot that keeps the server's calls, its own ship's state from the
// snapshots and the last mode record, and flies toward a target.
class FlyingPilot {
 public:
  explicit FlyingPilot(int port) {
    peer_.packet_received.connect([this](int, const std::string& frame) { on_frame(frame); });
    peer_.create_client("ws://127.0.0.1:" + std::to_string(port) + "/");
  }
  void poll() {
    peer_.poll();
    if (id_ == 0) id_ = peer_.get_unique_id();
  }
  int id() const { return id_; }
  std::vector<Variant> received(const std::string& method) const {
    std::vector<Variant> out;
    for (auto& [m, args] : calls_)
      if (m == method) out.push_back(args);
    return out;
  }
  // The mode record: from the last sync, else from the last full state.
  Variant mode_state() const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
      if (it->first == "_sync_mode_state") return it->second[0];
      if (it->first == "_send_game_state") return it->second[0].value("mode_state", Variant::object());
    }
    return Variant::object();
  }
  std::optional<game::SnapshotCodec::ShipState> ship() const { return ship_; }
  // A rock grazed on the way can push the ship out of the play plane, below
  // or above what it flies to; a pilot over the network has no vertical
  // command to come back with. The heights between which the ship's centre
  // still reaches its goal: by default a flag's trigger (0 to 4) less or
  // more the Warbird's half height (5).
  bool off_plane() const { return ship_ && (ship_->y < low || ship_->y > high); }
  double low = -5.0, high = 9.0;

  // One steering step toward `target`, stopping there when `stop` is set.
  // The pilot steers its velocity, not its position: it points the nose
  // along the velocity it lacks and thrusts, and brakes when too fast or
  // drifting off the line. Both keep the throttle spooled up, so the ship
  // answers at once however late a snapshot comes.
  void steer(glm::vec3 target, bool stop, long long seq) {
    float thrust = 0.3f, rotation = 0.0f;  // the first record launches the ship
    if (ship_) {
      const glm::vec2 to(target.x - static_cast<float>(ship_->x), target.z - static_cast<float>(ship_->z));
      const glm::vec2 vel(static_cast<float>(ship_->vel_x), static_cast<float>(ship_->vel_z));
      const float dist = glm::length(to);
      const glm::vec2 dir = dist > 1e-3f ? to / dist : glm::vec2(0.0f);
      const float cruise = 250.0f;
      const float wanted_speed = stop ? std::min(cruise, dist * 1.5f) : cruise;
      const glm::vec2 lacking = dir * wanted_speed - vel;
      const glm::vec2 aim = glm::length(lacking) > 1.0f ? lacking : dir;
      const float turn = game::ShipPhysics::angle_difference(static_cast<float>(ship_->rot), std::atan2(aim.x, -aim.y));
      rotation = std::clamp(turn * 3.0f, -1.0f, 1.0f);
      const float along = glm::dot(vel, dir);
      const float across = glm::length(vel - dir * along);
      const bool brake = along > wanted_speed + 2.0f || across > std::max(4.0f, 0.25f * glm::length(vel));
      thrust = !brake && std::abs(turn) < 0.35f ? 1.0f : -1.0f;
    }
    Variant record = {{"seq", seq}, {"time", seq * 16}, {"thrust", thrust}, {"rotation", rotation},
                      {"fire_bullet", false}, {"fire_bomb", false}};
    peer_.put_packet(vz::MultiplayerPeer::SERVER_ID,
                     std::make_shared<const std::string>(
                         vz::Multiplayer::encode_call("NetworkManager", "send_player_input", Variant::array({record}))),
                     vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE);
  }

  int decoded = 0, undecoded = 0;  // told when a flight runs out of time

 private:
  void on_frame(const std::string& frame) {
    if (id_ == 0) id_ = peer_.get_unique_id();
    for (const Variant& call : vz::Multiplayer::decode_frame(frame)) {
      if (!call.is_array() || call.size() != 3 || !call[1].is_string()) continue;
      const std::string method = call[1];
      if (method == "sync_game_state") {
        const auto& bin = call[2][0].get_binary();
        game::SnapshotCodec::Snapshot snap;
        if (decoder_.decode(std::string_view(reinterpret_cast<const char*>(bin.data()), bin.size()), snap)) {
          ++decoded;
          for (const auto& s : snap.players)
            if (s.player_id == id_) ship_ = s;
        } else {
          ++undecoded;
        }
        continue;
      }
      calls_.emplace_back(method, call[2]);
      if (method == "_request_auth")
        peer_.put_packet(vz::MultiplayerPeer::SERVER_ID,
                         std::make_shared<const std::string>(
                             vz::Multiplayer::encode_call("Server", "authenticate", Variant::array({"anonymous"}))),
                         vz::MultiplayerPeer::TRANSFER_MODE_RELIABLE);
      if (method == "_notify_map_change") decoder_.reset();
    }
  }

  int id_ = 0;
  std::vector<std::pair<std::string, Variant>> calls_;
  game::SnapshotCodec decoder_;
  std::optional<game::SnapshotCodec::ShipState> ship_;
  vz::WebSocketClientPeer peer_;
};

// Polls, sends one steering record per 16 ms toward what `target` names, and
// reads the server's output until `done` holds.
bool fly_until(Server& s, FlyingPilot& p, const std::function<std::optional<glm::vec3>()>& target, bool stop,
               const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  auto next = std::chrono::steady_clock::now();
  static long long seq = 0;
  while (!done()) {
    if (p.off_plane()) {
      const auto ship = p.ship();
      std::fprintf(stderr, "pilot knocked out of the play plane: at (%.1f, %.1f, %.1f)\n", ship->x, ship->y, ship->z);
      return false;
    }
    if (std::chrono::steady_clock::now() >= until) {
      const auto ship = p.ship();
      const auto t = target();
      std::fprintf(stderr,
                   "pilot out of time: %d snapshots decoded, %d refused; at (%.1f, %.1f, %.1f), speed %.0f, target "
                   "(%.0f, %.0f)\n",
                   p.decoded, p.undecoded, ship ? ship->x : 0.0, ship ? ship->y : 0.0, ship ? ship->z : 0.0,
                   ship ? std::hypot(ship->vel_x, ship->vel_z) : 0.0, t ? t->x : 0.0f, t ? t->z : 0.0f);
      std::fprintf(stderr, "energy %.0f, %s; last mode record: %s\n", ship ? ship->energy : 0.0,
                   ship && ship->alive ? "alive" : "not alive", p.mode_state().dump().substr(0, 600).c_str());
      // Which team the server put the pilot on, and whether a reload moved it.
      const std::vector<Variant> states = p.received("_send_game_state");
      const Variant me =
          states.empty() ? Variant() : states.back()[0]["players"].value(std::to_string(p.id()), Variant());
      std::fprintf(stderr, "game states received: %zu; the last puts me (%d) on team %s\n", states.size(), p.id(),
                   me.is_object() ? me.value("team", Variant()).dump().c_str() : "?");
      return false;
    }
    p.poll();
    s.process->output();
    if (std::chrono::steady_clock::now() >= next) {
      next = std::chrono::steady_clock::now() + 17ms;  // within the input rate limit
      if (auto t = target()) p.steer(*t, stop, ++seq);
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::optional<glm::vec3> flag_base(const Variant& record, int team) {
  const Variant& flags = record.value("flags", Variant::object());
  auto it = flags.find(std::to_string(team));
  if (it == flags.end()) return std::nullopt;
  return game::sync::parse_vec3(it->value("base_position", std::string()));
}

bool printed(Server& s, const std::string& text) { return s.process->output().find(text) != std::string::npos; }

std::string config_for(const std::string& mode) {
  return R"({"api": {"enabled": false}, "security": {"require_auth": false},
             "game": {"default_mode": ")" + mode + R"(", "default_map": "arena_01", "warmup_duration": 0}})";
}

// Runs `flight` on fresh servers until it ends with the pilot in the play
// plane: a map whose rocks knock the ship out of it is drawn again, twice at
// most. `flight` sets `knocked` when that happened.
void on_fresh_maps(const std::function<void(bool& knocked)>& flight) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    bool knocked = false;
    flight(knocked);
    if (!knocked || ::testing::Test::HasFatalFailure()) return;
    std::fprintf(stderr, "attempt %d: the pilot left the play plane; again on a fresh map\n", attempt);
  }
  ADD_FAILURE() << "the pilot was knocked out of the play plane on three maps in a row";
}

void carry_the_enemy_flag_home(bool& knocked) {
  Server s({}, config_for("ctf"));
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  FlyingPilot pilot(port);
  ASSERT_TRUE(fly_until(s, pilot, [] { return std::nullopt; }, false,
                        [&] { return !pilot.received("_send_game_state").empty(); }, 15s))
      << s.process->output();
  const Variant first = pilot.mode_state();
  ASSERT_TRUE(flag_base(first, 1) && flag_base(first, 2)) << first.dump();
  EXPECT_EQ(pilot.received("_send_game_state").front()[0]["mode"], "ctf");

  // The pilot is blue (the first to join): red's flag is the one to take.
  auto carried_by_me = [&] {
    const Variant r = pilot.mode_state();
    return r["flags"]["2"].value("state", 0) == 1 && r["flags"]["2"].value("carrier_id", 0) == pilot.id();
  };
  bool flown = fly_until(
      s, pilot, [&] { return flag_base(pilot.mode_state(), 2); }, true, carried_by_me, 110s);
  if (!flown && pilot.off_plane()) return void(knocked = true);
  ASSERT_TRUE(flown) << s.process->output();
  EXPECT_TRUE(printed(s, "Flag taken: team 2 flag by player " + std::to_string(pilot.id())));

  auto scored = [&] { return pilot.mode_state()["scores"].value("1", 0) == 1; };
  flown = fly_until(
      s, pilot, [&] { return flag_base(pilot.mode_state(), 1); }, true, scored, 110s);
  if (!flown && pilot.off_plane()) return void(knocked = true);
  ASSERT_TRUE(flown) << s.process->output();
  EXPECT_TRUE(printed(s, "Flag captured: team 2 flag by player " + std::to_string(pilot.id())));
  EXPECT_TRUE(printed(s, "Team 1 score: 1"));
  EXPECT_EQ(pilot.mode_state()["flags"]["2"]["state"], 0);  // home again
  bool told = false;
  for (const Variant& chat : pilot.received("_broadcast_chat")) told = told || chat[1] == "Blue team scores!";
  EXPECT_TRUE(told);
}

TEST(ModesE2E, APilotCarriesTheEnemyFlagHomeAndScores) { on_fresh_maps(carry_the_enemy_flag_home); }

void hold_the_zone(bool& knocked) {
  Server s({}, config_for("turf"));
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  FlyingPilot pilot(port);
  pilot.low = -13.0, pilot.high = 13.0;  // the zone is a ball of radius 15
  auto zone_mine = [&] {
    const Variant zones = pilot.mode_state().value("zones", Variant::array());
    return !zones.empty() && zones[0].value("owner", 0) == 1;
  };
  // Zone 1 lies at the centre of the field.
  const bool flown = fly_until(
      s, pilot, [] { return glm::vec3(0.0f); }, true, zone_mine, 90s);
  if (!flown && pilot.off_plane()) return void(knocked = true);
  ASSERT_TRUE(flown) << s.process->output();
  EXPECT_TRUE(printed(s, "Zone 1 captured by team 1"));
  bool told = false;
  for (const Variant& chat : pilot.received("_broadcast_chat")) told = told || chat[1] == "Blue team captured Zone 1!";
  EXPECT_TRUE(told);
}

TEST(ModesE2E, APilotHoldingAZoneCapturesIt) { on_fresh_maps(hold_the_zone); }

TEST(ModesE2E, TheServerRotatesThroughTheThreeModesWithItsPilotsAboard) {
  Server s({}, R"({"api": {"enabled": false}, "security": {"require_auth": false},
                  "game": {"default_mode": "deathmatch", "default_map": "arena_01", "warmup_duration": 0,
                           "match_duration": 1},
                  "maps": ["arena_01"], "modes": ["deathmatch", "ctf", "turf"]})");
  const int port = s.wait_started();
  ASSERT_GT(port, 0) << s.process->output();
  FlyingPilot a(port), b(port);
  auto changes = [&](FlyingPilot& p) { return p.received("_notify_map_change").size(); };
  const auto until = std::chrono::steady_clock::now() + 80s;
  while ((changes(a) < 2 || changes(b) < 2) && std::chrono::steady_clock::now() < until) {
    a.poll();
    b.poll();
    s.process->output();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(changes(a), 2u) << s.process->output();
  const auto maps = a.received("_notify_map_change");
  EXPECT_EQ(maps[0][0], "ctf");
  EXPECT_EQ(maps[1][0], "turf");
  EXPECT_TRUE(printed(s, "Rotating to: ctf on arena_01"));
  EXPECT_TRUE(printed(s, "Rotating to: turf on arena_01"));
  EXPECT_TRUE(printed(s, "Loading game: mode=turf, map=arena_01"));
  // Each pilot got a fresh state in every game, on its own team again.
  for (FlyingPilot* p : {&a, &b}) {
    const auto states = p->received("_send_game_state");
    ASSERT_GE(states.size(), 3u);
    const Variant last = states.back()[0];
    EXPECT_EQ(last["mode"], "turf");
    EXPECT_EQ(last["mode_state"]["zones"].size(), 3u);
    const int team = last["players"][std::to_string(p->id())].value("team", 0);
    EXPECT_TRUE(team == 1 || team == 2);
  }
  EXPECT_NE(a.received("_send_game_state").back()[0]["players"][std::to_string(a.id())]["team"],
            b.received("_send_game_state").back()[0]["players"][std::to_string(b.id())]["team"]);
}

}  // namespace
