/*
 * Draws the panel's current style box over its whole rectangle.
 */
#include "engine/ui/panel.h"

#include "engine/ui/canvas.h"

namespace vz {

void Panel::_draw_self(Canvas& canvas) { canvas.draw_style_box(get_style(), {0.0f, 0.0f}, get_rect_size()); }

}  // namespace vz
