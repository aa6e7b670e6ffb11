/*
 * Turns the command line into a running game: one function fills a scene tree with arguments,
 * features, input actions, scenes and services, and another picks a frame driver and hands both to
 * the main loop. The arguments and features go in first because the server mode check is given
 * nothing but the tree.
 */
#include "apps/launcher.h"

#include <csignal>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/frame_driver.h"
#include "engine/os/platform.h"
#include "scripts/main/input_actions.h"
#include "scripts/main/main.h"
#include "scripts/register_scenes.h"
#include "scripts/services/services.h"
#ifdef __EMSCRIPTEN__
#include "apps/web_bridge.h"
#endif

namespace app {

void prepare_tree(vz::SceneTree& tree, int argc, char** argv, bool headless_build) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  tree.os().set_cmdline_args(args);
  if (headless_build) tree.os().set_feature("dedicated_server");
  // Every line of a server process goes to the server log, once it is open.
  if (game::Main::is_server_mode(tree)) tree.os().set_feature("server_log");
  game::add_default_input_actions(tree.input());
  game::register_all_scenes(tree.scenes());
  game::add_global_services(tree);
}

int run(int argc, char** argv, bool headless_build, DriverFactory client_driver) {
  // With the signal ignored, writing to a closed connection fails with an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  vz::SceneTree tree;
  prepare_tree(tree, argc, argv, headless_build);
#ifdef __EMSCRIPTEN__
  attach_web_bridge(&tree);
#endif
  std::unique_ptr<vz::FrameDriver> driver;
  if (!game::Main::is_server_mode(tree) && client_driver) driver = client_driver();
  // Server mode, a null factory and a window that fails to open all end here.
  if (!driver || !driver->open(tree)) {
    driver = vz::make_headless_driver(60.0);
    driver->open(tree);
  }
  auto main = tree.scenes().instantiate("scenes/main");
  vz::Node* m = tree.get_root()->add_child(std::move(main));
  tree.set_current_scene(m);
  return vz::run_main_loop(tree, *driver);
}

}  // namespace app
