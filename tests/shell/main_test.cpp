/*
 * Starts the main scene through the launcher's own preparation and checks the splash, the change
 * to the menu, the hand-over to the server scene and the failure paths. The fixture's start()
 * prepares the tree from command-line arguments, lets the test swap scenes in the registry and
 * then builds the main scene. Tests step the tree and read the outcome from node paths, window
 * title, error list and exit code.
 */
#include <gtest/gtest.h>

#include "apps/launcher.h"
#include <functional>
#include <optional>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "scripts/main/main.h"
#include "scripts/services/remote_logger.h"
#include "tests/support/temp_dir.h"

using namespace vz;

namespace {

struct MainFixture : ::testing::Test {
  // Declared before the tree, so the temporary user directory exists first and outlasts everything
  // in the tree.
  testing_support::TempUserDir dir;
  SceneTree tree;
  // `server_scene` replaces the registered server scene (null: one that fails to build).
  void start(std::vector<std::string> args = {}, bool headless = false,
             std::optional<SceneRegistry::Builder> server_scene = std::nullopt) {
    // Laid out as main() receives it, with the program name first. The pointers lead into `args`,
    // which lives until start() returns.
    std::vector<char*> argv{const_cast<char*>("virivezir")};
    for (auto& a : args) argv.push_back(a.data());
    tree.os().quiet = true;
    app::prepare_tree(tree, static_cast<int>(argv.size()), argv.data(), headless);
    // The swap has to come after prepare_tree, which registers the game's scenes, and before the
    // main scene is built. The optional tells "keep the registered scene" (nullopt) from "use a
    // builder that returns null".
    if (server_scene) tree.scenes().add("scenes/server/server", *server_scene);
    if (adjust_scenes) adjust_scenes(tree.scenes());
    tree.service<game::RemoteLogger>()->print_lines = false;
    tree.get_root()->add_child(tree.scenes().instantiate("scenes/main"));
  }
  std::vector<std::string> args_;
  // Runs after the game's own scenes are registered.
  std::function<void(SceneRegistry&)> adjust_scenes;
};

TEST_F(MainFixture, SplashTimelineThenMainMenuAttemptAt3_5s) {
  // An empty node takes the menu's place, so the test depends on the timing alone and not on what
  // the menu needs to load.
  adjust_scenes = [](SceneRegistry& r) { r.add("scenes/ui/main_menu", [] { return std::make_unique<Node>("MainMenu"); }); };
  start();
  EXPECT_EQ(tree.os().window_title, "Virivezir");
  auto* logo = dynamic_cast<Control*>(tree.get_root()->get_node("Main/Splash/Logo"));
  auto* tagline = dynamic_cast<Label*>(tree.get_root()->get_node("Main/Splash/Tagline"));
  ASSERT_NE(logo, nullptr);
  ASSERT_NE(tagline, nullptr);
  EXPECT_EQ(tagline->text, "Battle Among the Stars");
  EXPECT_EQ(tagline->font_size, 24);
  EXPECT_FLOAT_EQ(logo->modulate.a, 0.0f);
  EXPECT_FLOAT_EQ(logo->scale.x, 0.9f);
  EXPECT_EQ(logo->size, glm::vec2(400.0f, 400.0f));

  const double f = 1.0 / 60.0;
  // Half a second is 30 frames: the logo has just finished fading in and the tagline is about to
  // begin. The wide tolerance for the tagline allows for a first frame of its fade.
  testing_support::step_for(tree, 0.5, f);
  EXPECT_NEAR(logo->modulate.a, 1.0f, 1e-4);
  EXPECT_NEAR(logo->scale.x, 1.0f, 1e-4);
  EXPECT_NEAR(tagline->modulate.a, 0.0f, 0.05);
  testing_support::step_for(tree, 0.5, f);
  EXPECT_NEAR(tagline->modulate.a, 1.0f, 1e-4);
  testing_support::step_for(tree, 2.4, f);  // 3.4 s: fading out, no menu yet
  EXPECT_EQ(tree.get_root()->get_node("Main/SceneContainer/MainMenu"), nullptr);
  ASSERT_NE(tree.get_root()->get_node("Main/Splash"), nullptr);
  // The steps add up to 0.5 + 0.5 + 2.4 + 0.12 = 3.52 s, just past the change at 3.5 s.
  testing_support::step_for(tree, 0.12, f);  // 3.52 s
  EXPECT_NE(tree.get_root()->get_node("Main/SceneContainer/MainMenu"), nullptr);
  EXPECT_EQ(tree.get_root()->get_node("Main/Splash"), nullptr);
}

TEST_F(MainFixture, MissingMainMenuTakesTheFailurePath) {
  adjust_scenes = [](SceneRegistry& r) { r.remove("scenes/ui/main_menu"); };
  start();
  testing_support::step_for(tree, 3.6);
  // The container stays in place but empty. A missing menu is reported as an error and does not
  // end the program.
  EXPECT_EQ(tree.get_root()->get_node("Main/SceneContainer")->get_child_count(), 0);
  ASSERT_FALSE(tree.os().errors().empty());
  EXPECT_EQ(tree.os().errors().back(), "Failed to load main menu scene");
  EXPECT_FALSE(tree.is_quit_requested());
}

TEST_F(MainFixture, ServerArgumentMustMatchExactly) {
  // The argument begins with "--server" but is longer, so a prefix match would wrongly take the
  // server path.
  start({"--serverx"});
  EXPECT_EQ(tree.os().window_title, "Virivezir");  // client path
  EXPECT_FALSE(tree.is_quit_requested());
}

TEST_F(MainFixture, ServerPathWithoutServerSceneExitsWithOne) {
  // The scene is registered but its builder yields null, which must end in exit code 1 and not in
  // an empty tree that runs on.
  start({"--server"}, false, [] { return std::unique_ptr<Node>(); });
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(tree.is_quit_requested());
  EXPECT_EQ(tree.get_exit_code(), 1);
  EXPECT_EQ(tree.os().errors().back(), "Failed to load server scene!");
  // The client path sets the title, so an empty one shows that path was not taken.
  EXPECT_TRUE(tree.os().window_title.empty());
}

TEST_F(MainFixture, ServerPathHandsOverToTheServerScene) {
  // Headless with no arguments: the build kind alone selects the server path.
  start({}, /*headless=*/true, [] { return std::make_unique<Node>("ServerRoot"); });
  tree.step(1.0 / 60.0);
  EXPECT_NE(tree.get_root()->get_node("ServerRoot"), nullptr);
  // The server scene takes the place of Main at the root and does not sit beneath it.
  EXPECT_EQ(tree.get_root()->get_node("Main"), nullptr);
  EXPECT_FALSE(tree.is_quit_requested());
}

TEST_F(MainFixture, CloseRequestQuitsAndMenuChangeScene) {
  tree.scenes().add("scenes/ui/a", [] { return std::make_unique<Node>("A"); });
  start();
  auto* main = tree.get_root()->get_node_as<game::Main>("Main");
  ASSERT_NE(main, nullptr);
  main->change_scene("scenes/ui/a");
  EXPECT_EQ(main->scene_container->get_child_count(), 1);
  main->change_scene("scenes/ui/none");
  // The old scene is removed even though the new one cannot be built, so a failed change leaves
  // the container empty.
  EXPECT_EQ(main->scene_container->get_child_count(), 0);
  EXPECT_EQ(tree.os().errors().back(), "Failed to load scene: scenes/ui/none");
  tree.request_close();
  EXPECT_TRUE(tree.is_quit_requested());
  // Closing the window counts as a normal end, unlike the missing server scene, which exits with
  // 1.
  EXPECT_EQ(tree.get_exit_code(), 0);
}

}  // namespace
