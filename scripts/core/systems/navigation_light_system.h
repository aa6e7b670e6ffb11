#pragma once
// The ship's six navigation lights: red port, green starboard, a beacon that
// alternates red and white, and three white strobes. A fixed test pattern
// runs during start-up; once active the side lights burn steady, the beacon
// pulses and the strobes double-flash; emergency mode speeds both up.
//
// The ship adds it as its child "NavLights", so the lights move with the
// ship. The lights are point-light children built on entering the tree; they
// hold data only, and only the client's renderer draws them.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"

namespace vz {
class OmniLight;
}

namespace game {

class NavigationLightSystem : public vz::Node3D {
 public:
  enum LightState : int { OFF = 0, TESTING, ACTIVE, EMERGENCY };

  static constexpr glm::vec3 PORT_COLOR{1.0f, 0.1f, 0.1f};
  static constexpr glm::vec3 STARBOARD_COLOR{0.1f, 1.0f, 0.1f};
  static constexpr glm::vec3 BEACON_RED{1.0f, 0.2f, 0.1f};
  static constexpr glm::vec3 BEACON_WHITE{1.0f, 1.0f, 0.95f};
  static constexpr glm::vec3 STROBE_COLOR{1.0f, 1.0f, 1.0f};
  static constexpr double BEACON_PERIOD = 1.0;
  static constexpr double STROBE_INTERVAL = 1.5;
  static constexpr double STROBE_DOUBLE_GAP = 0.1;
  static constexpr double STROBE_FLASH_DURATION = 0.05;
  static constexpr double TEST_STAGE_DURATION = 0.5;
  static constexpr int STROBE_COUNT = 3;

  explicit NavigationLightSystem(std::string name = "NavLights");

  float light_intensity = 2.0f;
  float strobe_intensity = 4.0f;

  vz::Signal<> lights_ready;
  vz::Signal<> blink_test_complete;

  LightState get_state() const { return current_state_; }
  int get_test_step() const { return test_step_; }

  void start_blink_test();
  void activate_lights();
  void set_emergency_mode();
  void deactivate_lights();
  // Strobes beyond the shorter of the list and the three are left in place.
  void set_light_positions(const glm::vec3& port, const glm::vec3& starboard, const glm::vec3& beacon,
                           const std::vector<glm::vec3>& strobe_positions);
  vz::Variant get_light_status() const;

  static const char* state_name(LightState state);

  // The light children; null before the system has entered the tree.
  vz::OmniLight* port_light() const { return port_; }
  vz::OmniLight* starboard_light() const { return starboard_; }
  vz::OmniLight* beacon_light() const { return beacon_; }
  vz::OmniLight* strobe_light(int i) const { return i >= 0 && i < STROBE_COUNT ? strobes_[i] : nullptr; }

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void build_lights();
  void all_dark();
  void set_side_lights(bool port, bool starboard);
  void set_beacon(const glm::vec3& color, float energy);
  void set_strobes(float energy);
  void run_test_step();
  void update_pattern(double delta);

  LightState current_state_ = OFF;
  double beacon_timer_ = 0.0;
  double strobe_timer_ = 0.0;
  double test_timer_ = 0.0;
  int test_step_ = 0;
  vz::OmniLight* port_ = nullptr;
  vz::OmniLight* starboard_ = nullptr;
  vz::OmniLight* beacon_ = nullptr;
  vz::OmniLight* strobes_[STROBE_COUNT] = {};
};

}  // namespace game
