/*
 * Fills the whole rectangle from the local origin with `color`.
 */
#include "engine/ui/color_rect.h"

#include "engine/ui/canvas.h"

namespace vz {

void ColorRect::_draw_self(Canvas& canvas) { canvas.draw_rect({0.0f, 0.0f}, get_rect_size(), color); }

}  // namespace vz
