#pragma once
// On-screen controls for touch screens: two floating sticks that appear
// where a finger lands (left zone: steering and thrust; right zone: fire, or
// a second stick), gyroscope steering, and fire, bomb, special-ability and menu buttons
// drawn from textures made in code. It turns fingers and device rotation
// into signals, can be polled for thrust and rotation (the local ship does,
// through TouchSteering), and presses the game's input actions for its
// buttons. Without a touch screen it hides itself and does nothing.
//
// Zones and button places are taken from the screen size at start and do
// not follow later window changes.
#include <array>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/render/image.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/texture_rect.h"
#include "scripts/ships/touch_steering.h"

namespace vz {
class TouchScreenButton;
}

namespace game {

class TouchControls : public vz::CanvasLayer, public TouchSteering {
 public:
  enum ControlMode { VIRTUAL_JOYSTICK = 0, GYROSCOPE = 1, HYBRID = 2 };

  static constexpr float JOYSTICK_SIZE = 200.0f;
  static constexpr float KNOB_SIZE = 80.0f;
  static constexpr float BUTTON_SIZE = 100.0f;
  static constexpr float STICK_REACH = JOYSTICK_SIZE / 2.0f;
  static constexpr float KNOB_TRAVEL = STICK_REACH - KNOB_SIZE / 2.0f;

  TouchControls();

  ControlMode control_mode = VIRTUAL_JOYSTICK;
  float joystick_dead_zone = 0.15f;
  float gyro_sensitivity = 2.0f;
  float gyro_dead_zone = 0.05f;
  float button_scale = 1.0f;
  float joystick_opacity = 0.6f;

  void set_control_mode(ControlMode mode);
  void calibrate_gyroscope();
  void set_button_scale(float scale);
  void set_joystick_opacity(float opacity);
  float get_thrust() const override;
  float get_rotation_input() const override;
  void show_quick_chat() {}
  void show_weapon_wheel() {}

  bool is_active() const { return active_; }
  bool has_gyroscope() const { return gyro_present_; }
  // The button of a name ("Fire", "Bomb", "Special", "Menu"), for tests and layout.
  vz::TouchScreenButton* get_button(const std::string& name) const;
  // Where the stick's knob is drawn (centre, screen pixels); whether the stick is shown.
  glm::vec2 knob_centre(bool left) const;
  bool stick_shown(bool left) const;

  vz::Signal<float> thrust_changed;
  vz::Signal<float> rotation_changed;
  vz::Signal<> fire_pressed;
  vz::Signal<> fire_released;
  vz::Signal<> bomb_pressed;
  vz::Signal<std::string> special_pressed;
  vz::Signal<> menu_pressed;

  // The generated discs (exposed for tests of their look).
  static std::shared_ptr<vz::Image> make_disc(int diameter, vz::Color color);
  static std::shared_ptr<vz::Image> make_button_texture(int diameter, vz::Color color, bool pressed);

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(vz::InputEvent& e) override;

 private:
  struct Stick {
    bool active = false;
    int finger = -1;
    glm::vec2 start{0.0f}, current{0.0f};
    vz::TextureRect* base = nullptr;
    vz::TextureRect* knob = nullptr;
  };
  void _build_sticks();
  void _build_buttons();
  void _apply_mode_visibility();
  void _show_stick(Stick& s, bool on);
  void _place_knob(Stick& s);
  float _gyro_value() const;
  void _press_action(const char* action);

  bool active_ = false;
  bool gyro_present_ = false;
  glm::vec3 calibration_{0.0f};
  glm::vec2 screen_{0.0f};
  Stick left_, right_;
  std::array<vz::TouchScreenButton*, 4> buttons_{};
};

}  // namespace game
