#pragma once
// A push button: `pressed` fires when a left click is released over it (or
// on Enter/Space while focused). In toggle mode each press flips
// `button_pressed` and emits `toggled`.

#include "engine/ui/control.h"

namespace vz {

class Button : public Control {
 public:
  explicit Button(std::string name = "Button", std::string text = {});
  std::string text;
  bool disabled = false;
  bool toggle_mode = false;
  bool button_pressed = false;  // toggle state
  bool flat = false;
  int font_size = 16;
  enum class Align { LEFT, CENTER, RIGHT } alignment = Align::CENTER;

  Signal<> pressed;
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

  // Sets the toggle state; emits `toggled` when it changes (unless silent).
  void set_pressed(bool on, bool emit = true);
  bool is_pressed() const { return toggle_mode ? button_pressed : held_; }
  // The press a click or Enter makes.
  void press();

  enum class DrawMode { NORMAL, HOVER, PRESSED, DISABLED };
  DrawMode get_draw_mode() const;
  int get_font_size() const { return get_theme_font_size("font_size", font_size); }
  Color get_font_color() const;

  glm::vec2 _get_minimum_size() const override;
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;

 protected:
  const StyleBox& style_for(DrawMode mode) const;
  bool held_ = false;
};

}  // namespace vz
