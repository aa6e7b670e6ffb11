// The tutorial as a pilot meets it, in a real window: from the main menu's
// TUTORIAL entry through all eleven lessons to ">> TRAINING COMPLETE <<" and
// back to the menu, flown by synthetic key presses, with screenshots along
// the way. No account service and no game server take part.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apps/launcher.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scripts/game/tutorial_arena.h"
#include "scripts/game_modes/tutorial_mode.h"
#include "scripts/services/api_client.h"
#include "scripts/services/remote_logger.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/tutorial_ui.h"
#include "tests/gl/gl_support.h"
#include "tests/support/temp_dir.h"
#include "tests/tutorial/scripted_pilot.h"

namespace {

using L = game::TutorialMode::Lesson;

struct Client {
  vz::SceneTree tree;
  vz::WindowDriver driver;
  int frames = 0;
  Client() {
    tree.os().quiet = true;
    tree.os().window_size = {1280, 720};
    // Nothing listens on port 1: the menu's profile refresh fails at once.
    std::string a0 = "virivezir", a1 = "--api-url=http://127.0.0.1:1/api";
    char* argv[] = {a0.data(), a1.data()};
    app::prepare_tree(tree, 2, argv, false);
    tree.service<game::RemoteLogger>()->print_lines = false;
  }
  template <class T>
  T* find(const std::string& name) {
    vz::Node* n = tree.get_root()->find_child(name, true);
    return n && !n->is_queued_for_deletion() ? dynamic_cast<T*>(n) : nullptr;
  }
  // Draws one frame in ten: the software renderer is the slow part, and the
  // screenshots draw their own.
  void frame() {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    if (++frames % 10 == 0) driver.draw(tree);
  }
  void shot(const std::string& name) {
    driver.draw(tree);
    ASSERT_TRUE(driver.read_pixels().save_png(gl_support::screenshot_path(name)));
  }
  void click(vz::Control* c) {
    ASSERT_NE(c, nullptr);
    gl_support::move_and_click(tree.input(), c->get_global_position() + c->get_rect_size() * 0.5f);
    frame();
  }
};

TEST(TutorialWindow, FromTheMenuThroughEveryLessonToTrainingComplete) {
  testing_support::TempUserDir user_dir;
  Client c;
  VZ_REQUIRE_WINDOW(c.driver, c.tree);
  // A pilot who has logged in before: the menu stays up.
  c.tree.service<game::APIClient>()->access_token = "held-token";
  c.tree.get_root()->add_child(c.tree.scenes().instantiate("scenes/main"));

  game::MainMenu* menu = nullptr;
  for (int i = 0; i < 60 * 10 && !menu; ++i) {
    c.frame();
    menu = c.find<game::MainMenu>("MainMenu");
  }
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 20; ++i) c.frame();
  ASSERT_NE(menu->tutorial_button, nullptr);
  EXPECT_EQ(menu->tutorial_button->text, "TUTORIAL");
  c.shot("tutorial_0_menu.png");
  c.click(menu->tutorial_button);

  game::TutorialArena* arena = nullptr;
  for (int i = 0; i < 10 && !arena; ++i) {
    c.frame();
    arena = c.find<game::TutorialArena>("TutorialArena");
  }
  ASSERT_NE(arena, nullptr);
  vz::NodeRef<game::TutorialArena> alive(arena);
  game::TutorialMode* mode = arena->tutorial_mode();
  auto* overlay = dynamic_cast<game::TutorialUI*>(arena->tutorial_ui());
  ASSERT_NE(overlay, nullptr);

  // Screenshots a moment into each lesson with something to show.
  const std::map<L, std::pair<double, std::string>> shots = {
      {L::MOVEMENT, {0.6, "tutorial_1_movement.png"}},
      {L::ROTATION, {0.6, "tutorial_2_rotation.png"}},
      {L::THRUST, {1.0, "tutorial_3_rings.png"}},
      {L::WEAPONS_BULLET, {3.0, "tutorial_4_guns.png"}},
      {L::WEAPONS_BOMB, {2.5, "tutorial_5_bombs.png"}},
      {L::ENERGY, {2.0, "tutorial_6_energy.png"}},
      {L::EVASION, {5.5, "tutorial_7_evasion.png"}},
      {L::PRIZES, {1.0, "tutorial_8_prizes.png"}},
      {L::COMBAT, {6.0, "tutorial_9_combat.png"}},
  };
  std::map<L, double> started;
  tutorial_test::ScriptedPilot pilot;
  bool completion_seen = false;
  const int LIMIT = 60 * 60 * 10;
  for (int i = 0; i < LIMIT && alive; ++i) {
    if (i > 30) pilot.step(c.tree, *arena);
    c.frame();
    if (!alive) break;
    const L now = mode->current_lesson;
    if (!started.count(now)) started[now] = c.tree.get_time();
    if (auto it = shots.find(now); it != shots.end() && c.tree.get_time() - started[now] >= it->second.first) {
      c.shot(it->second.second);
      started[now] = 1e9;  // once
    }
    if (now == L::COMPLETED && !completion_seen && c.tree.get_time() - started[now] > 0.45) {
      completion_seen = true;
      EXPECT_EQ(overlay->title_label->text, ">> TRAINING COMPLETE <<");
      EXPECT_EQ(overlay->continue_prompt->text, ">> PRESS ENTER TO CONTINUE <<");
      EXPECT_TRUE(overlay->lesson_panel->visible);
      c.shot("tutorial_10_complete.png");
    }
  }
  ASSERT_FALSE(alive) << "still in lesson " << static_cast<int>(mode->current_lesson);
  EXPECT_TRUE(completion_seen);
  pilot.release_all(c.tree);
  menu = nullptr;
  for (int i = 0; i < 30 && !menu; ++i) {
    c.frame();
    menu = c.find<game::MainMenu>("MainMenu");
  }
  ASSERT_NE(menu, nullptr) << "Enter leads back to the main menu";
  for (int i = 0; i < 10; ++i) c.frame();
  c.shot("tutorial_11_back.png");
}

}  // namespace
