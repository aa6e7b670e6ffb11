/*
 * Draws a bar filled from the left in proportion to the range's ratio, with theme style boxes
 * replacing the built-in colours where present and the percentage centred on top.
 */
#include "engine/ui/progress_bar.h"

#include <cmath>

#include "engine/ui/canvas.h"

namespace vz {

std::string ProgressBar::get_percentage_text() const {
  // Rounds to the nearest whole percent: 0.666 shows as 67%.
  return std::to_string(static_cast<int>(std::round(get_as_ratio() * 100.0))) + "%";
}

void ProgressBar::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  StyleBox bg;
  bg.bg_color = {0.12f, 0.13f, 0.17f, 1.0f};
  bg.corner_radius = 2.0f;
  StyleBox fg;
  fg.bg_color = {0.3f, 0.6f, 0.95f, 1.0f};
  fg.corner_radius = 2.0f;
  const StyleBox* b = get_theme_stylebox("background");
  const StyleBox* f = get_theme_stylebox("fill");
  canvas.draw_style_box(b ? *b : bg, {0.0f, 0.0f}, sz);
  float w = sz.x * static_cast<float>(get_as_ratio());
  // A fill half a unit wide or less is skipped.
  if (w > 0.5f) canvas.draw_style_box(f ? *f : fg, {0.0f, 0.0f}, {w, sz.y});
  if (show_percentage) {
    int fs = get_theme_font_size("font_size", font_size);
    std::string t = get_percentage_text();
    glm::vec2 ts = canvas.get_string_size(t, fs);
    canvas.draw_string((sz - ts) * 0.5f, t, fs, get_theme_color("font_color", Color(1.0f)));
  }
}

}  // namespace vz
