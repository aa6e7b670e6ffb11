#pragma once
// A lever switch on a base plate: a lamp, a slot and a handle that travels
// up (on) and down (off), optionally under a hinged safety guard that must
// be lifted before the handle works. Latching, or momentary (springs back
// off 0.2 s after each press). It builds its parts when it enters the tree;
// set the exported settings before adding it.
//
// Only a press of the handle emits `toggled`; `set_on` moves the switch
// silently. The guard can be lowered only while the switch is off, and a
// disabled switch ignores guard and handle alike.
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace vz {
class Button;
class Label;
class Tween;
}  // namespace vz

namespace game {

class PhysicalToggleSwitch : public vz::Control {
 public:
  static constexpr float SWITCH_WIDTH = 80.0f;
  static constexpr float SWITCH_HEIGHT = 100.0f;
  static constexpr float HANDLE_WIDTH = 36.0f;
  static constexpr float HANDLE_HEIGHT = 45.0f;
  static constexpr float HANDLE_Y_ON = 30.0f;
  static constexpr float HANDLE_Y_OFF = 45.0f;
  static constexpr float GUARD_OPEN_DEGREES = -120.0f;
  static constexpr double MOMENTARY_RELEASE = 0.2;

  static constexpr vz::Color LAMP_DISABLED{0.15f, 0.15f, 0.15f, 1.0f};
  static constexpr vz::Color LAMP_ON{0.2f, 0.9f, 0.3f, 1.0f};
  static constexpr vz::Color LAMP_OFF{0.2f, 0.2f, 0.2f, 1.0f};
  static constexpr vz::Color HANDLE_FACE{0.5f, 0.5f, 0.55f, 1.0f};
  static constexpr vz::Color HANDLE_FACE_ON{0.3f, 0.7f, 0.4f, 1.0f};

  explicit PhysicalToggleSwitch(std::string name = "PhysicalToggleSwitch");
  ~PhysicalToggleSwitch() override;

  // Exported settings.
  std::string switch_label = "POWER";
  bool has_guard = false;
  vz::Color guard_color{0.7f, 0.15f, 0.1f, 1.0f};
  bool requires_guard_open = true;
  bool momentary = false;
  bool start_on = false;
  bool disabled = false;

  bool is_on = false;
  bool guard_open = false;

  vz::Signal<bool> toggled;
  vz::Signal<> guard_opened;
  vz::Signal<> guard_closed;

  void close_guard();
  void set_enabled(bool enabled);
  void set_on(bool on, bool animate = true);
  bool get_on() const { return is_on; }

  // What a click on the guard or the handle does; public so a keyboard
  // binding or a test can press without a pointer.
  void press_guard();
  void press_handle();

  // Read-outs of the drawn state.
  vz::Color get_lamp_color() const { return lamp_color_; }
  float get_handle_y() const;
  vz::Color get_handle_face() const;
  // Degrees about the hinge; 0 closed, -120 fully open.
  float get_guard_rotation() const { return guard_rotation_; }
  bool is_guard_flashing() const;
  vz::Button* handle_button() const { return handle_; }
  vz::Control* guard_control() const;

  glm::vec2 _get_minimum_size() const override { return {SWITCH_WIDTH, SWITCH_HEIGHT + 30.0f}; }

 protected:
  void _ready() override;

 private:
  class Guard;
  void build();
  void update_lamp();
  void move_handle(bool animate);
  void set_handle_face(vz::Color face);
  void flash_guard();

  vz::Control* lamp_ = nullptr;
  vz::Button* handle_ = nullptr;
  Guard* guard_ = nullptr;
  vz::Label* caption_ = nullptr;
  vz::Color lamp_color_ = LAMP_OFF;
  float guard_rotation_ = 0.0f;
  std::shared_ptr<vz::Tween> handle_tween_, guard_tween_, flash_tween_;
};

}  // namespace game
