/*
 * Drives a real GLFW window together with a scene tree and checks what passes between them: size,
 * render scale, close requests, frame pacing and input. Each test owns a fresh tree and driver. A
 * frame is begin_frame, a step of the tree, then either a draw whose pixels can be read or an
 * end_frame that also paces the loop.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/render/world_environment.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/line_edit.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

// Counts close requests, so that a test can tell one notification from none or from several.
struct CloseListener : Node {
  CloseListener() : Node("Listener") {}
  void _notification(int what) override {
    if (what == NOTIFICATION_WM_CLOSE_REQUEST) ++close_requests;
  }
  int close_requests = 0;
};

void frame(WindowDriver& d, SceneTree& t) {
  d.begin_frame(t);
  t.step(1.0 / 60.0);
  d.draw(t);
}

TEST(Window, FollowsResizeRenderScaleAndTheCloseButton) {
  SceneTree tree;
  tree.os().quiet = true;
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto* listener = tree.get_root()->add_child(std::make_unique<CloseListener>());
  auto* b = tree.get_root()->add_child(std::make_unique<ColorRect>("Corner"));
  b->color = {0, 1, 0, 1};
  b->size = {50, 50};

  // The window system may apply the new size some time later, so up to 20 frames are run until the
  // tree reports it. The check after the loop fails if it never does.
  glfwSetWindowSize(driver.window(), 800, 600);
  for (int i = 0; i < 20 && tree.os().window_size != glm::vec2(800, 600); ++i) frame(driver, tree);
  EXPECT_EQ(tree.os().window_size, glm::vec2(800, 600));

  // Half render scale: the picture still fills the window.
  tree.os().render_scale = 0.5f;
  auto env = std::make_unique<WorldEnvironment>();
  env->background_color = {0.5f, 0.0f, 0.0f, 1.0f};
  // Red is compared to within 0.02 below, so no glow may be added to the flat background.
  env->glow_enabled = false;
  tree.get_root()->add_child(std::move(env));
  frame(driver, tree);
  Image shot = driver.read_pixels();
  ASSERT_EQ(shot.width, 800);
  EXPECT_NEAR(gl_support::region(shot, 700, 500, 50, 50, [](glm::vec4) { return true; }).mean.r, 0.5f, 0.02f);
  EXPECT_GT(gl_support::region(shot, 10, 10, 30, 30, [](glm::vec4) { return true; }).mean.g, 0.95f);

  // The close button asks the tree, which tells every node and quits.
  glfwSetWindowShouldClose(driver.window(), GLFW_TRUE);
  // No step follows: begin_frame alone has to pass the request on.
  driver.begin_frame(tree);
  EXPECT_EQ(listener->close_requests, 1);
  EXPECT_TRUE(tree.is_quit_requested());
}

// Without vsync (or under a display that ignores it) the window still holds
// its frame cap instead of drawing as fast as the machine allows.
TEST(Window, WithoutVsyncFramesAreHeldToTheCap) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().vsync = false;
  tree.os().max_fps = 20;
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  // One frame runs before the clock starts, so that first-frame costs do not count towards the
  // measured time.
  driver.begin_frame(tree);
  driver.end_frame(tree);
  const double start = glfwGetTime();
  for (int i = 0; i < 5; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.end_frame(tree);
  }
  // Five frames at 20 per second: a quarter of a second at the least.
  EXPECT_GE(glfwGetTime() - start, 0.24);
}

TEST(Window, KeyboardAndMouseReachTheControls) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_title = "vz-input-test";
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto* b = tree.get_root()->add_child(std::make_unique<Button>("Go", "GO"));
  b->position = {100, 100};
  b->size = {200, 80};
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  auto* edit = tree.get_root()->add_child(std::make_unique<LineEdit>("Name"));
  edit->position = {100, 250};
  edit->size = {200, 40};
  frame(driver, tree);
  // Real X events through the window system.
  std::string cmd =
      "xdotool search --name '^vz-input-test$' windowfocus --sync mousemove --window %1 150 130 click 1 mousemove --window %1 150 270 click 1 type 'ok'";
  // The first click, at 150,130, hits the button (x 100 to 300, y 100 to 180) and the second, at
  // 150,270, the edit field (y 250 to 290). The search pattern is the exact window title set
  // above. A failing command ends the test here.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The typed text comes last, so once it has arrived the button click has been handled too. Each
  // of the 100 rounds waits at most 10 ms for events.
  for (int i = 0; i < 100 && edit->get_text() != "ok"; ++i) {
    frame(driver, tree);
    glfwWaitEventsTimeout(0.01);
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(edit->get_text(), "ok");
  EXPECT_TRUE(edit->has_focus());
}

}  // namespace
