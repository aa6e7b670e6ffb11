/*
 * Draws lines one `step` apart down the control, starting from an offset that `scroll_offset`
 * sets.
 */
#include "scripts/ui/ship_console/scanline_overlay.h"

#include <cmath>

#include "engine/ui/canvas.h"

namespace game {

void ScanlineOverlay::_draw(vz::Canvas& canvas) {
  const glm::vec2 sz = get_rect_size();
  // A floor of 1 keeps the loop moving when `spacing` is zero or negative.
  const float step = spacing > 1.0f ? spacing : 1.0f;
  // Only the fraction counts: 1.25 with a step of 4 starts at y = 1.
  const float shift = (scroll_offset - std::floor(scroll_offset)) * step;
  for (float y = shift; y < sz.y; y += step) canvas.draw_line({0.0f, y}, {sz.x, y}, color, 1.0f);
}

}  // namespace game
