// Two pilots in a live match on the real server executable, one of them in
// a window: the docked pilot launches with one key, and a chat line typed on
// the other pilot's HUD arrives, through the server, on this one's.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/hud.h"
#include "tests/gl/gl_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

struct Client {
  Client() {
    tree.os().quiet = true;
    tree.os().window_size = {1280, 720};
    game::add_default_input_actions(tree.input());
    game::register_all_scenes(tree.scenes());
    game::add_global_services(tree);
    gm = tree.service<game::GameManager>();
    net = tree.service<game::NetworkManager>();
  }
  game::Arena* arena() const { return dynamic_cast<game::Arena*>(gm->current_arena.get()); }
  game::HUD* hud() const { return arena() ? dynamic_cast<game::HUD*>(arena()->get_hud()) : nullptr; }
  game::BaseShip* ship() const { return arena() ? arena()->get_local_player() : nullptr; }
  void key(int code) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    tree.input().push_event(e);
    e.pressed = false;
    tree.input().push_event(e);
  }
  vz::SceneTree tree;
  game::GameManager* gm = nullptr;
  game::NetworkManager* net = nullptr;
};

TEST(HudLiveMatch, LaunchWithOneKeyAndChatReachesTheOtherPilot) {
  if (!gl_support::has_display()) GTEST_SKIP() << "no display";
  testing_support::TempUserDir server_dir;
  std::ofstream(server_dir.file("server.cfg")) << R"({"api": {"enabled": false}, "security": {"require_auth": false}})";
  testing_support::ChildProcess server(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", server_dir.path(), VIRIVEZIR_SERVER_EXE, "--port=0"},
      {{"VIRIVEZIR_USER_DIR", server_dir.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  const std::string marker = "Server started successfully on port ";
  ASSERT_TRUE(server.wait_for_output(marker, 30s)) << server.output();
  server.wait_for_output("Loading game:", 5s);
  const int port = std::atoi(server.output().c_str() + server.output().find(marker) + marker.size());
  ASSERT_GT(port, 0);

  testing_support::TempUserDir user;
  Client a, b;
  vz::WindowDriver driver;
  ASSERT_TRUE(driver.open(a.tree)) << "a display is present but no GL window";
  auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      driver.begin_frame(a.tree);
      a.tree.step(1.0 / 60.0);
      driver.draw(a.tree);
      b.tree.step(1.0 / 60.0);
      server.output();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  };
  // Each joins, takes the server's state, and enters the game it names.
  for (Client* c : {&a, &b}) {
    c->net->join_server("127.0.0.1", port);
    ASSERT_TRUE(pump([&] { return c->gm->_pending_game_state.is_object() && !c->gm->_pending_game_state.empty(); }))
        << server.output();
    c->gm->start_game(c->gm->current_mode, c->gm->current_map);
    ASSERT_TRUE(pump([&] { return c->ship() != nullptr && c->hud() != nullptr; })) << server.output();
  }
  ASSERT_TRUE(pump([&] { return a.gm->players.size() == 2 && b.gm->players.size() == 2; })) << server.output();

  // One key takes the docked ship off its station.
  ASSERT_TRUE(a.ship()->is_docked);
  a.key(vz::keys::SPACE);
  ASSERT_TRUE(pump([&] { return !a.ship()->is_docked; }, 5s));
  EXPECT_TRUE(a.ship()->is_initialized);

  // The other pilot types a line on its HUD; it comes back through the server.
  game::HUD* hud_b = b.hud();
  hud_b->_toggle_chat();
  hud_b->get_node_as<vz::LineEdit>("ChatPanel/Input")->set_text("hello [b]there[/b]\x07");
  hud_b->_send_chat();
  EXPECT_EQ(hud_b->get_node_as<vz::LineEdit>("ChatPanel/Input")->get_text(), "");
  auto* messages = a.hud()->get_node_as<vz::RichTextLabel>("ChatPanel/Messages");
  ASSERT_TRUE(pump([&] { return messages->get_parsed_text().find("hello [b]there[/b]") != std::string::npos; }))
      << server.output();
  a.hud()->_toggle_chat();
  pump([] { return false; }, 500ms);
  EXPECT_EQ(a.hud()->get_node_as<vz::Label>("TopBar/RightInfo/Players")->text, "2/32");

  vz::Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_hud_live.png")));
  server.write("stop\n");
  EXPECT_EQ(server.wait(20s), 0);
}

}  // namespace
