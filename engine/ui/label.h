/*
 * Declares a text control whose size and colour members serve as fallbacks for theme values.
 */
#pragma once
// A line or block of text in the UI font.
#include <string>

#include "engine/ui/control.h"

namespace vz {

class Label : public Control {
 public:
  explicit Label(std::string name = "Label", std::string initial_text = {})
      : Control(std::move(name)), text(std::move(initial_text)) {
    // Hit testing skips IGNORE controls, so a click on the text reaches whatever lies behind it.
    mouse_filter = MouseFilter::IGNORE;
  }
  std::string text;
  int font_size = 16;
  Color font_color{1.0f};
  enum class Align { LEFT, CENTER, RIGHT } horizontal_alignment = Align::LEFT;
  // Shares the horizontal enum: LEFT means top and RIGHT means bottom.
  Align vertical_alignment = Align::LEFT;
  bool autowrap = false;
  int get_font_size() const { return get_theme_font_size("font_size", font_size); }
  Color get_font_color() const { return get_theme_color("font_color", font_color); }
  glm::vec2 _get_minimum_size() const override;
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
