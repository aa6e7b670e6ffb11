// The in-flight HUD over a real arena, as the pilot sees it: launched off
// the dock with one key, flying, hit by the other pilot and killing it; the
// energy bar, the kill in the feed, a chat line and the others on the radar.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/hud.h"
#include "scripts/ui/radar_display.h"
#include "tests/gl/gl_support.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;

struct Pilot {
  Pilot() {
    tree.os().quiet = true;
    tree.os().window_size = {1280, 720};
    tree.random().seed(5);
    game::add_default_input_actions(tree.input());
    game::register_all_scenes(tree.scenes());
    game::add_global_services(tree);
    gm = tree.service<game::GameManager>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      driver.begin_frame(tree);
      tree.step(FRAME);
      driver.draw(tree);
    }
  }
  void key(int code, bool pressed) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = pressed;
    tree.input().push_event(e);
  }
  testing_support::TempUserDir user;
  vz::SceneTree tree;
  vz::WindowDriver driver;
  game::GameManager* gm = nullptr;
};

TEST(HudView, APilotLaunchesFliesAndFightsWhileTheHudKeepsScore) {
  Pilot p;
  VZ_REQUIRE_WINDOW(p.driver, p.tree);
  p.gm->exploration_mode = false;
  p.gm->local_player_id = 1;
  p.gm->player_data[1] = {{"username", "Ada"}, {"team", 1}};
  p.gm->player_data[2] = {{"username", "Bo"}, {"team", 2}};
  p.gm->start_game("deathmatch", "arena_01");
  p.frames(10);
  auto* arena = dynamic_cast<game::Arena*>(p.gm->current_arena.get());
  ASSERT_NE(arena, nullptr);
  game::BaseShip* me = arena->get_local_player();
  ASSERT_NE(me, nullptr);
  auto* hud = dynamic_cast<game::HUD*>(arena->get_hud());
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(me->is_docked);

  // One key off the dock, then a short burn.
  p.key(vz::keys::SPACE, true);
  p.key(vz::keys::SPACE, false);
  p.frames(2);
  ASSERT_FALSE(me->is_docked);
  ASSERT_TRUE(me->is_initialized);
  p.key(vz::keys::W, true);
  p.frames(60);
  p.key(vz::keys::W, false);
  EXPECT_GT(me->physics->get_speed(), 1.0f);

  // The other pilot, out of grace, dead ahead.
  game::BaseShip* foe = p.gm->spawn_player(2, 1, 2, glm::vec3(0.0f));
  ASSERT_NE(foe, nullptr);
  const float h = me->physics->rotation_angle;
  const glm::vec3 ahead{std::sin(h), 0.0f, -std::cos(h)};
  foe->is_docked = false;
  foe->is_initialized = true;
  foe->docked_at_station.reset();
  foe->_undock_grace_timer = 0.0f;
  foe->set_global_position(me->get_global_position() + ahead * 70.0f);
  // The other pilot's hits drain our energy; the bar follows it.
  me->_undock_grace_timer = 0.0f;
  me->take_damage(650.0f, 2);
  p.frames(3);
  EXPECT_EQ(hud->get_node_as<vz::Label>("EnergyBar/Label")->text,
            fmt::format("{} / 1000", static_cast<int>(me->energy->current_energy)));
  EXPECT_LT(me->energy->current_energy, 400.0f);
  // Finish it off: the kill reaches the feed.
  foe->take_damage(foe->energy->current_energy + 10.0f, 1);
  p.frames(2);
  auto* feed = hud->get_node_as<vz::VBoxContainer>("KillFeed");
  ASSERT_GE(feed->get_child_count(), 1);
  EXPECT_EQ(dynamic_cast<vz::Label*>(feed->get_child(feed->get_child_count() - 1))->text, "Ada killed Bo");
  hud->_on_relay_chat("Bo", "nice shot [b]Ada[/b]");
  hud->_toggle_chat();
  // Another pilot still in range for the radar.
  game::BaseShip* wing = p.gm->spawn_player(3, 1, 1, glm::vec3(0.0f));
  ASSERT_NE(wing, nullptr);
  wing->is_docked = false;
  wing->docked_at_station.reset();
  wing->set_global_position(me->get_global_position() + glm::vec3(200.0f, 0.0f, 120.0f));
  p.frames(20);
  EXPECT_FALSE(hud->radar()->collect_blips(80.0f).empty());

  vz::Image shot = p.driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_hud.png")));
  ASSERT_EQ(shot.width, 1280);
  // The radar's disc is dark green with the rim and sweep in bright green.
  auto green = [](glm::vec4 c) { return c.g > 0.5f && c.r < 0.3f && c.b < 0.4f; };
  EXPECT_GT(gl_support::region(shot, 16, 64, 180, 180, green).matching, 100);
  // The energy bar's fill is one of its three colours.
  auto filled = [](glm::vec4 c) { return c.r > 0.8f && c.g > 0.6f && c.b < 0.3f; };  // yellow below a half
  EXPECT_GT(gl_support::region(shot, 480, 676, 320, 22, filled).matching, 200);
  // The chat panel is open, with its line.
  auto* messages = hud->get_node_as<vz::RichTextLabel>("ChatPanel/Messages");
  EXPECT_NE(messages->get_parsed_text().find("Bo: nice shot [b]Ada[/b]"), std::string::npos);
}

}  // namespace
