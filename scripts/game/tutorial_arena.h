#pragma once
// The root of the tutorial scene: a closed training box built in code
// (backdrop, light, starfield, nebulae, glowing walls, grid floor), the
// pilot's ship undocked and ready, the tutorial mode, its overlay and a
// chase camera. It runs on this machine alone: no game server, no player
// registry, no HUD, console or docking station.
//
// With no input record going out, the arena stands in for it: the ships'
// fire flags last until the end of the physics tick that raised them.
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"

namespace vz {
class Camera3D;
}

namespace game {

class BaseShip;
class TutorialMode;
class TutorialOverlay;

class TutorialArena : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/game/tutorial_arena";
  static constexpr const char* OVERLAY_SCENE = "scenes/ui/tutorial_ui";
  static constexpr const char* SHIP_SCENE = "scenes/ships/warbird";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr float ARENA_SIZE = 800.0f;
  static constexpr float GRID_SIZE = 100.0f;
  static constexpr float WALL_HEIGHT = 100.0f;
  static constexpr uint32_t WALL_LAYER = 32;
  static constexpr int STAR_COUNT = 500;
  // Above and behind the ship at a 2:1 slope, far enough that the props of
  // a lesson (100 to 300 away) are on screen around a ship of our size.
  static constexpr glm::vec3 CAMERA_OFFSET{0.0f, 240.0f, 120.0f};
  static constexpr float CAMERA_FOLLOW = 5.0f;

  explicit TutorialArena(std::string name = "TutorialArena");
  ~TutorialArena() override;

  BaseShip* local_player() const { return local_player_.get(); }
  TutorialMode* tutorial_mode() const { return tutorial_mode_.get(); }
  // The overlay node, or null when its scene is missing.
  vz::Node* tutorial_ui() const { return tutorial_ui_.get(); }
  vz::Camera3D* camera() const { return camera_.get(); }

  vz::Signal<BaseShip*> player_ready;
  vz::Signal<> tutorial_exit_requested;

  // The skip handler: announces the exit and leaves for the main menu.
  void skip_tutorial();

  // The ship built in code when the ship scene is missing.
  static std::unique_ptr<BaseShip> build_fallback_ship();

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _build_surroundings();
  void _build_walls(vz::Node* boundary);
  void _build_grid();
  void _place_pilot();
  void _start_tutorial();
  TutorialOverlay* _overlay() const;
  void _update_camera(double delta);

  vz::NodeRef<BaseShip> local_player_;
  vz::NodeRef<TutorialMode> tutorial_mode_;
  vz::NodeRef<vz::Node> tutorial_ui_;
  vz::NodeRef<vz::Camera3D> camera_;
  bool leaving_ = false;
};

// The scene: the arena with its named children (Environment, PlayerSpawn,
// TrainingArea, Boundary) and its camera.
std::unique_ptr<TutorialArena> build_tutorial_arena_scene();

}  // namespace game
