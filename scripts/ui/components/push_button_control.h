#pragma once
// An illuminated square push button in a bezel. Its lamp shows one of six
// states; WARNING blinks once a second, FAULT twice. Momentary buttons
// report press and release; latching ones flip between ACTIVE and OFF on
// each press. A DISABLED button ignores the pointer and is drawn at half
// opacity. Builds its parts when it enters the tree; set the exported
// settings before adding it.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace vz {
class Button;
class Label;
}  // namespace vz

namespace game {

class PushButtonControl : public vz::Control {
 public:
  enum ButtonState : int { OFF = 0, STANDBY, ACTIVE, WARNING, FAULT, DISABLED };

  static constexpr float BEZEL_PADDING = 6.0f;
  static constexpr double WARNING_HALF_PERIOD = 0.5;
  static constexpr double FAULT_HALF_PERIOD = 0.25;
  static constexpr vz::Color LAMP_OFF{0.1f, 0.1f, 0.1f, 1.0f};
  static constexpr vz::Color LAMP_STANDBY{0.9f, 0.7f, 0.2f, 1.0f};
  static constexpr vz::Color LAMP_WARNING{1.0f, 0.7f, 0.1f, 1.0f};
  static constexpr vz::Color LAMP_FAULT{1.0f, 0.2f, 0.1f, 1.0f};
  static constexpr vz::Color LAMP_DISABLED{0.08f, 0.08f, 0.08f, 1.0f};
  static constexpr vz::Color LAMP_BLINK_DARK{0.15f, 0.15f, 0.15f, 1.0f};

  explicit PushButtonControl(std::string name = "PushButtonControl");

  // Exported settings.
  std::string button_label = "START";
  vz::Color button_color{0.2f, 0.25f, 0.3f, 1.0f};
  vz::Color lit_color{0.15f, 0.85f, 0.2f, 1.0f};
  bool momentary = true;
  float button_size = 60.0f;
  bool show_label = true;

  bool is_pressed = false;
  double blink_timer = 0.0;
  bool blink_on = true;

  vz::Signal<> pressed;
  vz::Signal<> released;

  void set_state(ButtonState new_state);
  ButtonState get_state() const { return state_; }
  void set_enabled(bool enabled);
  void set_label(const std::string& text);

  // What the pointer does on the button; public for keyboard bindings and
  // tests.
  void pointer_down();
  void pointer_up();

  vz::Color get_lamp_color() const { return lamp_color_; }
  vz::Color get_face_color() const { return face_color_; }
  vz::Button* button() const { return button_; }

  glm::vec2 _get_minimum_size() const override;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void build();
  void apply_state();
  void set_face(vz::Color face);
  void set_lamp(vz::Color c);

  ButtonState state_ = OFF;
  vz::Button* button_ = nullptr;
  vz::Control* lamp_ = nullptr;
  vz::Label* caption_ = nullptr;
  vz::Color lamp_color_ = LAMP_OFF;
  vz::Color face_color_{0.2f, 0.25f, 0.3f, 1.0f};
};

}  // namespace game
