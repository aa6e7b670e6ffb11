#pragma once
// The play scene. On becoming ready it builds its whole world from its
// settings and the tree's random source: star, planets, asteroids, black
// hole, nebulae, docking stations and other structures, boundary walls and
// spawn markers; then the console and HUD, and the first prizes. While a game
// runs it places ships, binds the local one, spawns prizes and drives the
// top-down camera with free look and zoom. Nothing here needs a window.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "scripts/game/arena_services.h"

namespace vz {
class Camera3D;
struct InputEvent;
}  // namespace vz

namespace game {

class BaseShip;
class DockingStation;
class Planet;

class Arena : public vz::Node3D, public ArenaServices {
 public:
  static constexpr float FREE_LOOK_SPEED = 1.5f;
  static constexpr float FREE_LOOK_MAX = 500.0f;
  static constexpr float ZOOM_STEP = 20.0f;
  static constexpr float ZOOM_MIN = -100.0f, ZOOM_MAX = 200.0f;
  static constexpr float CAMERA_BASE_HEIGHT = 200.0f;
  static constexpr float CAMERA_MIN_HEIGHT = 80.0f, CAMERA_MAX_HEIGHT = 500.0f;
  static constexpr int INITIAL_PRIZES = 10;
  static constexpr uint32_t SOLID_LAYER = 32;
  static constexpr uint32_t ASTEROID_LAYER = 4;

  explicit Arena(std::string name = "Arena");
  ~Arena() override;

  // Settings (a map scene overrides them before the arena enters the tree).
  glm::vec2 arena_size{500000.0f, 500000.0f};
  int num_asteroids = 0;
  int num_planets = 1;
  bool has_black_hole = false;
  float prize_spawn_interval = 8.0f;
  int max_prizes = 50;
  int num_space_stations = 2;
  int num_debris_clusters = 4;
  int num_energy_gates = 2;
  int num_warp_rings = 1;

  // State.
  std::vector<DockingStation*> get_docking_stations() const;
  BaseShip* get_local_player() const { return local_player_.get(); }
  vz::Node* get_ship_console() const { return ship_console_.get(); }
  vz::Node* get_hud() const { return hud_.get(); }
  vz::Node* get_launch_prompt() const { return launch_prompt_.get(); }
  float prize_timer = 0.0f;
  bool free_look_active = false;
  glm::vec3 free_look_offset{0.0f};
  float _camera_zoom_offset = 0.0f;
  bool is_set_up() const { return set_up_; }

  vz::Signal<> arena_ready;
  vz::Signal<vz::Node*> prize_spawned;
  vz::Signal<BaseShip*, vz::Node*> player_entered_zone;

  // Play services.
  bool spawn_ship_docked(std::unique_ptr<BaseShip>& ship, int team) override;
  BaseShip* add_player(std::unique_ptr<BaseShip> ship) override;
  vz::Node* add_projectile(std::unique_ptr<vz::Node> projectile);
  glm::vec3 get_spawn_point(int team) const override;
  void set_local_player(BaseShip* ship) override;
  std::vector<vz::Node3D*> get_stations_nearest_first(const glm::vec3& from) const override;
  DockingStation* get_docking_station_for_team(int team) const;
  DockingStation* get_nearest_station(const glm::vec3& from) const;

  // The camera height for a ship at height `ship_y` with the current zoom.
  float camera_height(float ship_y) const;
  vz::Camera3D* get_camera() const;
  // One prize, unless the container is at its cap; the new prize or null.
  vz::Node* spawn_prize();

  // The larger station model; the set-up does not place it.
  static std::unique_ptr<vz::Node3D> create_space_station_model();

  void _unhandled_input(vz::InputEvent& event) override;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  vz::Node* _required(const char* path);
  void _set_up();
  void _generate_star(vz::Node* parent);
  void _generate_planets(vz::Node* parent);
  void _generate_asteroids(vz::Node* parent);
  void _generate_black_hole(vz::Node* parent);
  void _generate_nebulae(vz::Node* parent);
  void _generate_structures(vz::Node* parent);
  void _create_debris_cluster(vz::Node* parent, int index);
  void _create_energy_gate(vz::Node* parent, int index, int count);
  void _create_warp_ring(vz::Node* parent, int index);
  void _build_walls(vz::Node* collision);
  void _create_spawn_markers();
  void _create_console_and_hud();
  void _update_camera();
  float _rand(float from, float to);

  bool set_up_ = false;
  std::vector<vz::NodeRef<DockingStation>> docking_stations_;
  vz::NodeRef<BaseShip> local_player_;
  vz::NodeRef<vz::Node> ship_console_, hud_, launch_prompt_;
  vz::NodeRef<vz::Camera3D> camera_;
  bool has_prize_scene_ = false, has_planet_scene_ = false, has_black_hole_scene_ = false;
};

}  // namespace game
