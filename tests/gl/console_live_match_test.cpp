// The cockpit console in a live match on the real server, in a window: the
// docked pilot opens it with its key and starts a warbird by hand through
// the checklist (a forced ECU fault cleared by its backup, a main-engine
// fault cleared by a retry, NEXT STAGE between stages), undocks with the
// guarded switch, watches the tachometer follow the throttle, and types
// commands; a second pilot sees the server's copy of the ship fly where
// the console's autopilot and script take it.
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/components/physical_toggle_switch.h"
#include "scripts/ui/components/push_button_control.h"
#include "scripts/ui/components/tachometer.h"
#include "scripts/ui/ship_console/initialization_panel.h"
#include "scripts/ui/ship_console/command_input.h"
#include "scripts/ui/ship_console/ship_console.h"
#include "tests/gl/gl_support.h"
#include "tests/gl/live_client.h"
#include "tests/support/server_process.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;
using System = game::ShipSystemsData::SystemType;

namespace {

struct Client : gl_support::LiveClient {
  game::ShipConsole* console() const {
    return arena() ? dynamic_cast<game::ShipConsole*>(arena()->get_ship_console()) : nullptr;
  }
};

// The middle of a push button's face, and of a switch's guard and handle.
glm::vec2 button_centre(game::PushButtonControl* b) {
  return b->get_global_position() + glm::vec2(10.0f + b->button_size * 0.5f, 11.0f + b->button_size * 0.5f);
}
glm::vec2 switch_centre(game::PhysicalToggleSwitch* s) { return s->get_global_position() + glm::vec2(40.0f, 60.0f); }

TEST(ConsoleLiveMatch, StartByHandUndockAndFlyFromTheConsole) {
  if (!gl_support::has_display()) GTEST_SKIP() << "no display";
  testing_support::Server live({}, R"({"api": {"enabled": false}, "security": {"require_auth": false}})");
  testing_support::ChildProcess& server = *live.process;
  const int port = live.wait_started(30s);
  ASSERT_GT(port, 0) << server.output();

  testing_support::TempUserDir user;
  Client a, b;
  vz::WindowDriver driver;
  ASSERT_TRUE(driver.open(a.tree)) << "a display is present but no GL window";
  // Every third frame is drawn (the sanitised renderer is slow); a
  // screenshot draws its own.
  int frames_run = 0;
  auto frame = [&] {
    driver.begin_frame(a.tree);
    a.tree.step(1.0 / 60.0);
    if (++frames_run % 3 == 0) driver.draw(a.tree);
    b.tree.step(1.0 / 60.0);
    server.output();
  };
  // Waits are counted in game time (frames), so a slow machine only makes
  // the test slower; the joins, which wait on the server, use the clock.
  auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds game_time = 20s) {
    for (long i = 0, n = game_time.count() * 60 / 1000; !done(); ++i) {
      if (i >= n) return false;
      frame();
    }
    return true;
  };
  auto wait_frames = [&](int n) {
    for (int i = 0; i < n; ++i) frame();
  };
  auto shot = [&](const char* name) {
    driver.begin_frame(a.tree);
    a.tree.step(1.0 / 60.0);
    driver.draw(a.tree);
    vz::Image img = driver.read_pixels();
    ASSERT_TRUE(img.save_png(gl_support::screenshot_path(name)));
  };

  for (Client* c : {&a, &b}) {
    c->net->join_server("127.0.0.1", port);
    ASSERT_TRUE(pump([&] { return c->gm->_pending_game_state.is_object() && !c->gm->_pending_game_state.empty(); }))
        << server.output();
    c->gm->start_game(c->gm->current_mode, c->gm->current_map);
    ASSERT_TRUE(pump([&] { return c->ship() != nullptr && c->console() != nullptr; })) << server.output();
  }
  ASSERT_TRUE(pump([&] { return a.gm->players.size() == 2 && b.gm->players.size() == 2; })) << server.output();

  game::BaseShip* ship = a.ship();
  game::ShipConsole* console = a.console();
  ASSERT_TRUE(ship->is_docked);
  ASSERT_TRUE(ship->ship_systems_data);
  ASSERT_FALSE(ship->ship_systems_data->auto_start_capable) << "this type must need starting by hand";
  // Short stages keep the test quick; the sequence is the same.
  for (float* t : {&ship->ship_systems_data->base_systems_time, &ship->ship_systems_data->propulsion_time,
                   &ship->ship_systems_data->weapons_time, &ship->ship_systems_data->shields_time,
                   &ship->ship_systems_data->autopilot_time})
    *t = 1.0f;
  game::ShipInitializationSystem* init = ship->init_system.get();
  // Forced rolls: the ECU and the main engine fail as they start; the rolls
  // of the backup and the retries are queued before each click.
  auto current = std::make_shared<System>(System::ECU);
  init->system_initializing.connect(ship, [current](System s, float) { *current = s; });
  auto queued = std::make_shared<std::deque<double>>();
  init->roll_source = [current, queued] {
    if (!queued->empty()) {
      const double v = queued->front();
      queued->pop_front();
      return v;
    }
    return *current == System::ECU || *current == System::MAIN_ENGINE ? 0.0 : 0.99;
  };

  wait_frames(30);
  shot("virivezir_console_closed.png");
  EXPECT_FALSE(console->is_open);

  a.key(vz::keys::TAB);
  ASSERT_TRUE(pump([&] { return console->is_open && console->get_console_modulate().a >= 1.0f; }, 5s));
  game::InitializationPanel* panel = console->initialization_panel;
  ASSERT_TRUE(panel && panel->is_visible_in_tree());
  wait_frames(10);
  shot("virivezir_console_docked.png");

  // MASTER POWER: the first click lifts the guard, the second flips the lever.
  a.click_at(switch_centre(panel->master_power_switch));
  wait_frames(30);
  a.click_at(switch_centre(panel->master_power_switch));
  ASSERT_TRUE(pump([&] { return panel->get_status_text() == "ECU FAULT - CHECK BACKUPS"; }, 10s))
      << panel->get_status_text();
  ASSERT_TRUE(pump([&] { return panel->backup_button->get_state() == game::PushButtonControl::WARNING; }, 2s));
  wait_frames(20);
  shot("virivezir_console_startup_fault.png");
  *queued = {0.5};  // the backup holds
  a.click_at(button_centre(panel->backup_button));
  ASSERT_TRUE(pump([&] { return panel->get_status_text() == "BACKUP ECU ONLINE"; }, 2s)) << panel->get_status_text();

  auto next_stage = [&](int stage) {
    ASSERT_TRUE(pump([&] { return init->can_advance_stage(); }, 10s)) << "stage " << stage;
    wait_frames(2);
    a.click_at(button_centre(panel->next_stage_button));
    ASSERT_TRUE(pump([&] { return !init->is_stage_waiting(); }, 2s)) << "stage " << stage;
  };
  next_stage(2);
  ASSERT_TRUE(pump([&] { return panel->get_status_text() == "MAIN ENG FAULT - CHECK BACKUPS"; }, 10s))
      << panel->get_status_text();
  wait_frames(2);
  *queued = {0.9};  // the first retry fails
  a.click_at(button_centre(panel->retry_button));
  ASSERT_TRUE(pump([&] { return panel->get_status_text() == "RETRY MAIN ENG FAILED - CHECK BACKUPS"; }, 2s));
  wait_frames(2);
  *queued = {0.3};  // the second holds
  a.click_at(button_centre(panel->retry_button));
  ASSERT_TRUE(pump([&] { return panel->get_status_text() == "RETRY MAIN ENG ONLINE"; }, 2s));
  for (int stage = 3; stage <= 5; ++stage) next_stage(stage);
  ASSERT_TRUE(pump([&] { return ship->is_initialized; }, 10s));
  EXPECT_EQ(panel->get_status_text(), "ALL SYSTEMS READY - CLEAR TO UNDOCK");
  wait_frames(10);
  shot("virivezir_console_startup_complete.png");

  // UNDOCK: lift its guard and flip it; the ship spins up and leaves.
  a.click_at(switch_centre(panel->undock_switch));
  wait_frames(30);
  a.click_at(switch_centre(panel->undock_switch));
  ASSERT_TRUE(pump([&] { return !ship->is_docked; }, 5s)) << panel->get_status_text();
  wait_frames(2);
  EXPECT_FALSE(panel->is_visible_in_tree());

  // The tachometer follows the throttle.
  game::Tachometer* tach = console->tachometer_display;
  ASSERT_TRUE(tach && tach->is_visible_in_tree());
  a.tree.input().action_press("thrust");
  ASSERT_TRUE(pump([&] { return ship->get_engine_rpm() > 5000.0f; }, 5s));
  wait_frames(20);
  EXPECT_FLOAT_EQ(tach->get_rpm(), std::min(ship->get_engine_rpm(), tach->max_rpm));
  EXPECT_NEAR(tach->get_display_rpm(), ship->get_engine_rpm(), 600.0f);
  shot("virivezir_console_flight.png");
  a.tree.input().action_release("thrust");
  ASSERT_TRUE(pump([&] { return ship->get_engine_rpm() < 1000.0f; }, 5s));
  wait_frames(20);
  EXPECT_LT(tach->get_display_rpm(), 1200.0f);

  // Typed commands change the ship; the other pilot sees the server's copy
  // follow. The first goes through the console's own command line.
  auto* command = dynamic_cast<game::CommandInput*>(console->panel_at("MainPanel/CenterPanel/CommandInput"));
  ASSERT_TRUE(command && command->is_visible_in_tree());
  vz::LineEdit* field = command->command_edit();
  a.click_at(field->get_global_position() + field->get_rect_size() * 0.5f);
  wait_frames(2);
  a.type("engines off");
  a.key(vz::keys::ENTER);
  ASSERT_TRUE(pump([&] { return ship->engine_system->get_engine_status(0)->status == game::EngineSystem::OFFLINE; }, 2s))
      << command->output_log()->get_parsed_text();
  const std::string log = command->output_log()->get_parsed_text();
  EXPECT_NE(log.find("> engines off\nAll engines set to OFFLINE"), std::string::npos) << log;
  wait_frames(5);
  shot("virivezir_console_command_line.png");
  EXPECT_EQ(console->execute_command("engines on"), "All engines set to ONLINE");
  const int me = a.gm->local_player_id;
  ASSERT_TRUE(b.gm->players.count(me));
  auto seen = [&] { return b.gm->players[me].get(); };
  ASSERT_TRUE(seen());
  // While the console's autopilot and then a script fly the ship, the
  // other pilot's copy (the server's, relayed) flies the same way. The
  // window's frames are slower than real time while the server keeps real
  // time, so the two cover different distances: the test compares headings.
  auto flat = [](glm::vec3 v) { return glm::vec2(v.x, v.z); };
  auto follow = [&](const char* what) {
    const glm::vec2 a_from = flat(ship->get_global_position());
    const glm::vec2 b_from = flat(seen()->get_global_position());
    wait_frames(8 * 60);
    const glm::vec2 da = flat(ship->get_global_position()) - a_from;
    const glm::vec2 db = flat(seen()->get_global_position()) - b_from;
    ASSERT_GT(glm::length(da), 60.0f) << what << " did not move the ship";
    ASSERT_GT(glm::length(db), 60.0f) << "the other pilot's copy did not move under the " << what;
    EXPECT_GT(glm::dot(glm::normalize(da), glm::normalize(db)), 0.7f)
        << "the other pilot's copy went another way than the " << what;
  };
  const glm::vec3 goal = ship->get_global_position() + glm::vec3(400.0f, 0.0f, 300.0f);
  EXPECT_EQ(console->execute_command(fmt::format("waypoint goto {:.0f} {:.0f}", goal.x, goal.z)),
            fmt::format("Navigating to ({:.0f}, {:.0f})", goal.x, goal.z));
  EXPECT_EQ(ship->autopilot_system->current_mode, game::AutopilotSystem::AutopilotMode::WAYPOINT);
  follow("autopilot");
  EXPECT_EQ(console->execute_command("autopilot off"), "Autopilot disengaged. Manual control restored.");

  EXPECT_EQ(console->execute_command("script save cruise thrust 60"), "Script 'cruise' saved");
  EXPECT_EQ(console->execute_command("run cruise"), "Script running: cruise");
  follow("script");
  EXPECT_EQ(console->execute_command("stop"), "Script stopped");
  shot("virivezir_console_commands.png");

  a.key(vz::keys::TAB);
  pump([&] { return !console->visible; }, 2s);
  EXPECT_FALSE(console->is_open);
  server.write("stop\n");
  EXPECT_EQ(server.wait(20s), 0);
}

}  // namespace
