#pragma once
// The entry scene's root: starts the dedicated server, or titles the window,
// plays the splash and loads the main menu.
#include <string>

#include "engine/core/node.h"
#include "engine/core/task.h"

namespace vz {
class Control;
class SceneRegistry;
}

namespace game {

class Main : public vz::Node {
 public:
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr const char* SERVER_SCENE = "scenes/server/server";
  static constexpr double SPLASH_DURATION = 2.0;

  Main();

  vz::Control* scene_container = nullptr;

  // Frees the container's children, then loads `scene_path` into it.
  void change_scene(const std::string& scene_path);
  // True when this process runs as the dedicated server.
  static bool is_server_mode(const vz::SceneTree& tree);

  void _ready() override;
  void _notification(int what) override;

 private:
  vz::Task<> _run_start_up();
  vz::Task<> _show_splash();
  void _start_server();
  void _load_main_menu();
  void _save_profile();
  bool server_path_ = false;
};

void register_main_scenes(vz::SceneRegistry& registry);

}  // namespace game
