// The desktop pilot of the browser test: a desktop client in a window that
// joins the dedicated server with an account token, enters the match, and
// reports on standard output (one JSON object a line) when another pilot's
// ship moves, with its own frame time on that scene (mean of step, draw and
// the GPU's finish). The browser test starts it and reads its lines.
//
//   virivezir-web-observer --url=ws://127.0.0.1:PORT --token=TOKEN
//                          [--seconds=120] [--screenshot=FILE]
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/launcher.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/net/multiplayer_peer.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "scripts/game/arena.h"
#include "scripts/services/api_client.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/ships/base_ship.h"

using Clock = std::chrono::steady_clock;

namespace {

void say(const nlohmann::json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback = {}) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return argv[i] + prefix.size();
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string url = option(argc, argv, "url");
  const std::string token = option(argc, argv, "token");
  const double seconds = std::stod(option(argc, argv, "seconds", "120"));
  const std::string shot = option(argc, argv, "screenshot");
  std::string host;
  int port = 0;
  if (auto colon = url.rfind(':'); url.rfind("ws://", 0) == 0 && colon != std::string::npos) {
    host = url.substr(5, colon - 5);
    port = std::atoi(url.c_str() + colon + 1);
  }
  if (host.empty() || port <= 0 || token.empty()) {
    std::fprintf(stderr, "usage: virivezir-web-observer --url=ws://HOST:PORT --token=TOKEN\n");
    return 2;
  }

  vz::SceneTree tree;
  char* no_args[] = {argv[0]};
  app::prepare_tree(tree, 1, no_args, false);
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  auto* gm = tree.service<game::GameManager>();
  auto* net = tree.service<game::NetworkManager>();
  tree.service<game::APIClient>()->access_token = token;
  vz::WindowDriver driver;
  if (!driver.open(tree)) {
    say({{"event", "error"}, {"what", "no window"}});
    return 1;
  }

  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  double frame_ms_sum = 0.0;
  int frames_timed = 0;
  auto frame = [&](bool timed) {
    const auto t0 = Clock::now();
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
    driver.finish();
    if (timed) {
      frame_ms_sum += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      ++frames_timed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  };
  auto pump = [&](auto done) {
    while (!done()) {
      if (Clock::now() >= until) return false;
      frame(false);
    }
    return true;
  };
  auto arena = [&] { return dynamic_cast<game::Arena*>(gm->current_arena.get()); };

  net->join_server(host, port);
  if (!pump([&] { return gm->_pending_game_state.is_object() && !gm->_pending_game_state.empty(); })) {
    say({{"event", "error"}, {"what", "no game state from the server"}});
    return 1;
  }
  gm->start_game(gm->current_mode, gm->current_map);
  if (!pump([&] { return arena() && arena()->get_local_player(); })) {
    say({{"event", "error"}, {"what", "never entered the arena"}});
    return 1;
  }
  say({{"event", "ready"}, {"peer_id", net->peer ? net->peer->get_unique_id() : 0}});

  // Watch every other pilot: where each was first seen, and how far it got.
  const int own = net->peer ? net->peer->get_unique_id() : 0;
  // A ship placed by a snapshot (its first one, a respawn) jumps further in
  // one frame than any ship flies: that starts its count again.
  constexpr float PLACEMENT_JUMP = 150.0f;
  std::map<int, glm::vec3> first_seen, last_seen;
  std::map<int, bool> reported;
  while (Clock::now() < until) {
    frame(true);
    for (auto& [id, ref] : gm->players) {
      game::BaseShip* ship = ref.get();
      if (id == own || !ship) continue;
      const glm::vec3 p = ship->get_global_position();
      auto [it, fresh] = first_seen.emplace(id, p);
      if (fresh) say({{"event", "seen"}, {"peer_id", id}, {"x", p.x}, {"z", p.z}});
      if (!fresh && glm::length(p - last_seen[id]) > PLACEMENT_JUMP) it->second = p;
      last_seen[id] = p;
      const float moved = glm::length(p - it->second);
      if (moved > 20.0f && !reported[id]) {
        reported[id] = true;
        say({{"event", "moved"}, {"peer_id", id}, {"distance", moved}, {"x", p.x}, {"z", p.z}});
      }
    }
    // Done once another pilot has moved and the frame time has had a few
    // seconds of frames on this scene.
    if (!reported.empty() && frames_timed >= 60 && frame_ms_sum >= 5000.0) break;
  }
  if (!shot.empty()) driver.read_pixels().save_png(shot);
  say({{"event", "done"}, {"frame_ms", frames_timed ? frame_ms_sum / frames_timed : 0.0}, {"frames", frames_timed}});
  return reported.empty() ? 1 : 0;
}
