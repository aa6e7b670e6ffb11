/*
 * Draws the points as one polyline, or nothing below two points.
 */
#include "engine/ui/line_2d.h"

#include "engine/ui/canvas.h"

namespace vz {

void Line2D::_draw_self(Canvas& canvas) {
  if (points.size() >= 2) canvas.draw_polyline(points, default_color, width, closed);
}

}  // namespace vz
