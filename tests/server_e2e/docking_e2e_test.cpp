// A pilot on the real server executable brings a docked ship to life through
// its start-up, undocks it, and flies: the server's copy, which saw none of
// the start-up, leaves its dock with the pilot's first thrust and flies too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/ships/base_ship.h"
#include "tests/server_e2e/server_e2e_support.h"
#include "tests/support/game_client.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;
using server_e2e::Server;

namespace {

struct Client : testing_support::GameClient {
  // Where the server's last snapshot has this pilot's ship.
  std::optional<glm::vec3> server_position() const {
    const vz::Variant* r = server_record(gm->local_player_id);
    if (!r) return std::nullopt;
    return glm::vec3((*r)["x"].get<float>(), (*r)["y"].get<float>(), (*r)["z"].get<float>());
  }
};

TEST(DockingE2E, APilotStartsUpUndocksAndTheServersCopyFliesAway) {
  Server server({}, R"({"api": {"enabled": false}, "security": {"require_auth": false}})");
  const int port = server.wait_started(30s);
  ASSERT_GT(port, 0) << server.process->output();
  testing_support::TempUserDir user;
  Client c;
  // Frames of `frame` seconds: the start-up, all on this side, takes long ones.
  auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s,
                  double frame = 1.0 / 60.0) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      c.tree.step(frame);
      server.process->output();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  };
  c.net->join_server("127.0.0.1", port);
  ASSERT_TRUE(pump([&] { return c.gm->_pending_game_state.is_object() && !c.gm->_pending_game_state.empty(); }))
      << server.process->output();
  c.gm->start_game(c.gm->current_mode, c.gm->current_map);
  ASSERT_TRUE(pump([&] { return c.ship() != nullptr && c.server_position().has_value(); })) << server.process->output();
  game::BaseShip* ship = c.ship();
  ASSERT_TRUE(ship->is_docked);
  ASSERT_NE(ship->docked_at_station.get(), nullptr);

  // The pilot's start-up, as the console's checklist runs it: every roll
  // passes, each waiting stage is moved on.
  game::ShipInitializationSystem* init = ship->init_system.get();
  ASSERT_NE(init, nullptr);
  init->roll_source = [] { return 0.99; };
  ship->start_initialization();
  ASSERT_TRUE(pump(
      [&] {
        if (init->can_advance_stage()) init->advance_to_next_stage();
        return ship->is_initialized;
      },
      60s, 0.25));
  const glm::vec3 docked_on_server = *c.server_position();

  ASSERT_TRUE(ship->request_undock());
  ASSERT_TRUE(pump([&] { return !ship->is_docked; }, 10s));
  EXPECT_GT(ship->_undock_grace_timer, 0.0f);
  EXPECT_EQ(init->current_state(), game::ShipInitializationSystem::ACTIVE);
  pump([] { return false; }, 300ms);
  EXPECT_EQ(c.arena()->get_launch_prompt(), nullptr);  // the prompt went with the dock
  // The server's copy waits at its dock until the pilot flies.
  EXPECT_LT(glm::length(*c.server_position() - docked_on_server), 0.5f);

  c.tree.input().action_press("thrust");
  ASSERT_TRUE(pump([&] { return glm::length(*c.server_position() - docked_on_server) > 40.0f; }, 20s))
      << server.process->output();
  EXPECT_GT(ship->get_engine_rpm(), 800.0f);  // the engines run up with the thrust
  c.tree.input().action_release("thrust");

  server.process->write("stop\n");
  EXPECT_EQ(server.process->wait(20s), 0);
}

}  // namespace
