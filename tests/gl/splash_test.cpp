#include <gtest/gtest.h>

#include "apps/launcher.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "scripts/services/remote_logger.h"
#include "tests/gl/gl_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <csignal>

using namespace vz;

namespace {

TEST(SplashWindow, DrawsLogoAndTaglineThenHandsOverToTheMenu) {
  testing_support::TempUserDir dir;
  SceneTree tree;
  tree.os().quiet = true;
  WindowDriver driver;
  std::vector<char*> argv{const_cast<char*>("virivezir")};
  app::prepare_tree(tree, 1, argv.data(), false);
  tree.service<game::RemoteLogger>()->print_lines = false;
  VZ_REQUIRE_WINDOW(driver, tree);
  tree.scenes().add("scenes/ui/main_menu", [] { return std::make_unique<Node>("MainMenu"); });
  tree.get_root()->add_child(tree.scenes().instantiate("scenes/main"));

  auto frame = [&] {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  };
  // 1.2 s: logo and tagline fully shown, the fade-out not begun.
  for (int i = 0; i < 72; ++i) frame();
  Image shot = driver.read_pixels();
  ASSERT_FALSE(shot.empty());
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_splash.png")));
  const int w = shot.width, h = shot.height;
  EXPECT_EQ(tree.os().window_size, glm::vec2(w, h));

  // Background: the splash colour (0.02, 0.02, 0.05).
  auto corner = gl_support::region(shot, 0, 0, 40, 40, [](glm::vec4) { return true; });
  EXPECT_NEAR(corner.mean.r, 0.02f, 0.01f);
  EXPECT_NEAR(corner.mean.b, 0.05f, 0.01f);

  // Logo: 400 px square in the centre, light blue and varied.
  auto logo = gl_support::region(shot, w / 2 - 200, h / 2 - 200, 400, 400,
                                 [](glm::vec4 c) { return c.b > 0.25f && c.b > c.r + 0.1f; });
  EXPECT_GT(logo.matching, logo.count / 3) << "the logo's blue disc should fill much of its square";
  EXPECT_GT(logo.stddev, 0.05f) << "the logo should show detail, not a flat fill";
  auto orange = gl_support::region(shot, w / 2 - 200, h / 2 - 200, 400, 400,
                                   [](glm::vec4 c) { return c.r > 0.8f && c.g > 0.4f && c.b < 0.4f; });
  EXPECT_GT(orange.matching, 50) << "the flame of the logo";

  // Tagline: text in (0.6, 0.8, 1.0) from 220 px below the centre.
  auto tag = gl_support::region(shot, w / 2 - 200, h / 2 + 220, 400, 32, [](glm::vec4 c) {
    return std::abs(c.r - 0.6f) < 0.12f && std::abs(c.g - 0.8f) < 0.12f && c.b > 0.85f;
  });
  EXPECT_GT(tag.matching, 150) << "tagline glyphs in their colour";
  EXPECT_LT(tag.matching, tag.count / 2) << "text, not a filled bar";
  auto beside = gl_support::region(shot, 0, h / 2 + 220, 120, 32, [](glm::vec4 c) { return c.b > 0.3f; });
  EXPECT_EQ(beside.matching, 0) << "the tagline is centred";

  // At 3.5 s the splash has gone and the menu is being loaded.
  for (int i = 0; i < 140 && tree.get_root()->get_node("Main/SceneContainer/MainMenu") == nullptr; ++i) frame();
  EXPECT_NEAR(tree.get_time(), 3.5, 0.05);
  EXPECT_NE(tree.get_root()->get_node("Main/SceneContainer/MainMenu"), nullptr);
  frame();
  Image after = driver.read_pixels();
  after.save_png(gl_support::screenshot_path("virivezir_after_splash.png"));
  auto gone = gl_support::region(after, w / 2 - 200, h / 2 - 200, 400, 400,
                                 [](glm::vec4 c) { return c.b > 0.3f; });
  EXPECT_EQ(gone.matching, 0) << "nothing of the splash remains";
}

TEST(SplashWindow, ClientExecutableFallsBackToHeadlessWithoutDisplay) {
#ifndef VIRIVEZIR_CLIENT_EXE
  GTEST_SKIP() << "no client build";
#else
  // With DISPLAY unset the window cannot open; the client must still run its
  // start-up (headless) rather than fail.
  std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY VIRIVEZIR_USER_DIR=") +
                    testing_support::TempUserDir().path() + " timeout -s INT 2 " VIRIVEZIR_CLIENT_EXE +
                    " > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  // timeout's 124 means it was still running when stopped: it did not crash.
  EXPECT_TRUE(WEXITSTATUS(rc) == 124 || WEXITSTATUS(rc) == 0) << WEXITSTATUS(rc);
#endif
}

}  // namespace

namespace {

// The real client under the test's display: its window shows the splash,
// carries the title, and the start-up reaches the main menu.
TEST(ClientExecutable, ShowsTheSplashInItsWindow) {
#ifndef VIRIVEZIR_CLIENT_EXE
  GTEST_SKIP() << "no client build";
#else
  if (!gl_support::has_display()) GTEST_SKIP() << "no display";
  testing_support::TempUserDir dir;
  testing_support::ChildProcess client({VIRIVEZIR_CLIENT_EXE}, {{"VIRIVEZIR_USER_DIR", dir.path()}});
  ASSERT_TRUE(client.wait_for_output("_show_splash: Waiting for animation", std::chrono::seconds(20)))
      << client.output();
  // Screenshots of the whole screen until logo and tagline are both in.
  const std::string shot_path = gl_support::screenshot_path("virivezir_client_window.png");
  bool logo_seen = false, tagline_seen = false;
  for (int i = 0; i < 60 && !(logo_seen && tagline_seen); ++i) {
    auto r = testing_support::run_command("import -window root " + shot_path);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    Image shot = Image::load(shot_path);
    ASSERT_FALSE(shot.empty());
    // The window sits at the screen's top-left corner without a window manager.
    const int w = 1280, h = 720;
    logo_seen = gl_support::region(shot, w / 2 - 200, h / 2 - 200, 400, 400, [](glm::vec4 c) {
                  return c.b > 0.25f && c.b > c.r + 0.1f;
                }).matching > 40000;
    tagline_seen = gl_support::region(shot, w / 2 - 200, h / 2 + 220, 400, 32, [](glm::vec4 c) {
                     return std::abs(c.r - 0.6f) < 0.12f && std::abs(c.g - 0.8f) < 0.12f && c.b > 0.85f;
                   }).matching > 150;
  }
  EXPECT_TRUE(logo_seen);
  EXPECT_TRUE(tagline_seen);
  auto title = testing_support::run_command("xdotool search --name '^Virivezir$'");
  EXPECT_EQ(title.exit_code, 0) << "a window titled Virivezir";
  EXPECT_TRUE(client.wait_for_output("_load_main_menu: Loading", std::chrono::seconds(10))) << client.output();
  client.signal(SIGTERM);
  client.wait(std::chrono::seconds(10));
#endif
}

}  // namespace
