/*
 * Draws a message overlay over a light grey rectangle in a real window, then judges the last frame
 * by pixel counts and means: a corner patch for the veil, a strip at the title's height for the
 * text.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scripts/ui/message_overlay.h"
#include "tests/gl/gl_support.h"

namespace {

// The death notice over a bright scene: the veil darkens the whole window
// once faded in, and the red title reaches the screen in the middle.
TEST(MessageOverlayView, VeilsTheWindowAndShowsItsLines) {
  vz::SceneTree tree;
  tree.os().quiet = true;
  vz::WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto backdrop = std::make_unique<vz::ColorRect>("Backdrop");
  backdrop->full_rect = true;
  // Without a veil the corner's mean red would be about 0.9, far over the 0.25 limit below.
  backdrop->color = {0.9f, 0.9f, 0.9f, 1.0f};
  tree.get_root()->add_child(std::move(backdrop));
  auto overlay = std::make_unique<game::MessageOverlay>();
  overlay->set_name("DeathOverlay");
  overlay->set_lines({{"SHIP DESTROYED", {1.0f, 0.2f, 0.2f, 1.0f}, 48, 0.0f},
                      {"Your journey has come to an end.", {0.7f, 0.7f, 0.7f, 1.0f}, 20, 30.0f}});
  auto* shown = tree.get_root()->add_child(std::move(overlay));
  // 40 steps of 1/60 s advance the tree by about 0.67 s, however fast the frames really run.
  for (int i = 0; i < 40; ++i) {  // past the fade-in
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  vz::Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_message_overlay.png")));
  EXPECT_LT(gl_support::region(shot, 10, 10, 50, 50, [](glm::vec4) { return true; }).mean.r, 0.25f);
  vz::Label* title = shown->get_line(0);
  ASSERT_NE(title, nullptr);
  glm::vec2 at = title->get_global_position();
  // Bare backdrop fails the green limit (0.9 against 0.35) and the grey second line fails the red
  // one (0.7 against 0.8), so neither can pass for the title.
  EXPECT_GT(gl_support::region(shot, shot.width / 2 - 200, static_cast<int>(at.y), 400, 48,
                               [](glm::vec4 c) { return c.r > 0.8f && c.g < 0.35f && c.b < 0.35f; })
                .matching,
            100);
}

}  // namespace
