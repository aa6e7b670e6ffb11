#pragma once
// The ship's mode-based autopilot, its child "AutopilotSystem". While a mode
// other than OFF is set it steers the ship every frame through the ship's
// steering interface (a turn toward a heading, a push along a direction),
// which writes the ship's control fields like a pilot would. Targets are held
// by weak handle: a freed target ends FOLLOW and ORBIT with "TARGET LOST".
// Settings are typed: a value of the wrong type is refused, and negative
// radii, speeds and distances are clamped to zero.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "scripts/ships/steering_automation.h"

namespace game {

class BaseShip;

class AutopilotSystem : public vz::Node, public SteeringAutomation {
 public:
  static constexpr const char* NODE_NAME = "AutopilotSystem";
  enum class AutopilotMode { OFF, PATROL, FOLLOW, HOLD_POSITION, ORBIT, WAYPOINT, ROUTE, EXPLORER };
  static constexpr float EXPLORER_SCAN_INTERVAL = 5.0f;

  AutopilotSystem();
  ~AutopilotSystem() override;

  AutopilotMode current_mode = AutopilotMode::OFF;
  vz::NodeRef<BaseShip> ship;
  vz::NodeRef<vz::Node3D> target;
  // The 20 settings; read freely, write through update_settings.
  const vz::Variant& settings() const;

  void initialize(BaseShip* owner);
  void set_mode(AutopilotMode mode);
  void set_mode(AutopilotMode mode, const vz::Variant& params);
  void disengage() { set_mode(AutopilotMode::OFF); }
  void set_target(vz::Node3D* new_target);
  const std::string& get_status_text() const { return status_; }
  AutopilotMode get_current_mode() const { return current_mode; }
  bool is_active() const { return current_mode != AutopilotMode::OFF; }
  bool is_steering_ship() const override { return steering_; }
  vz::Variant get_status_summary() const;
  // {"node", "distance", "name"} records, nearest first.
  struct Nearby {
    vz::Node3D* node;
    float distance;
    std::string name;
  };
  std::vector<Nearby> get_nearby_targets(float max_distance = 1000.0f) const;
  std::vector<Nearby> get_nearby_orbitables(float max_distance = 2000.0f) const;
  vz::Variant get_settings() const;
  void update_settings(const vz::Variant& values);
  void set_waypoint(const glm::vec3& position);
  void clear_waypoint();
  glm::vec3 get_waypoint() const { return waypoint_; }
  bool has_waypoint() const { return has_waypoint_; }
  void add_route_waypoint(const glm::vec3& position);
  void clear_route();
  std::vector<glm::vec3> get_route_waypoints() const;
  void set_route_loop(bool on);
  int get_explored_count() const;
  std::vector<std::string> get_explored_locations() const;
  void set_obstacle_avoidance(bool on);

  static const char* mode_name(AutopilotMode mode);

  vz::Signal<AutopilotMode> mode_changed;
  vz::Signal<vz::Node3D*> target_changed;
  vz::Signal<> destination_reached;
  vz::Signal<> target_lost;
  vz::Signal<std::string> status_updated;

 protected:
  void _process(double delta) override;

 private:
  bool _ship_in_scene() const;
  glm::vec3 _ship_position() const;
  void _announce(const std::string& status);
  void _stop_steering();
  void _fly_to(const glm::vec3& point, float speed);
  // Bends the way to `point` around obstacles; `goal` (what is flown to)
  // is not one of them.
  glm::vec3 _avoid(const glm::vec3& point, const vz::Node* goal = nullptr) const;
  bool _take_setting(const std::string& key, const vz::Variant& value);
  float _num(const char* key) const;
  bool _flag(const char* key) const;
  int _int(const char* key) const;
  std::vector<glm::vec3> _points(const char* key) const;
  void _set_points(const char* key, const std::vector<glm::vec3>& points);
  std::string _target_name() const;
  bool _target_gone() const;
  void _handle_lost_target();
  void _generate_patrol_points();
  void _step_patrol();
  void _step_follow();
  void _step_hold();
  void _step_orbit(float delta);
  void _step_waypoint();
  void _step_route();
  void _step_explorer(float delta);
  void _choose_explorer_target();

  std::unique_ptr<vz::Variant> settings_;
  bool steering_ = false;
  glm::vec3 waypoint_{0.0f};
  bool has_waypoint_ = false;
  vz::NodeRef<vz::Node3D> explorer_target_;
  float explorer_scan_timer_ = 0.0f;
  glm::vec3 origin_{0.0f};
  float orbit_angle_ = 0.0f;
  std::string status_ = "OFFLINE";
};

}  // namespace game
