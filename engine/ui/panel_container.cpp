/*
 * Keeps children inside a panel's content margin, using the same style for minimum size, layout
 * and drawing.
 */
#include "engine/ui/panel_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

glm::vec2 PanelContainer::_get_minimum_size() const {
  // Both sides count: a margin of 4 adds 8 to width and height.
  return Container::_get_minimum_size() + glm::vec2(2.0f * get_style().content_margin);
}

void PanelContainer::sort_children() {
  float m = get_style().content_margin;
  for (Control* c : get_layout_children())
    fit_child_in_rect(c, glm::vec2(m), glm::max(glm::vec2(0.0f), get_rect_size() - glm::vec2(2.0f * m)));
}

void PanelContainer::_draw_self(Canvas& canvas) { canvas.draw_style_box(get_style(), {0.0f, 0.0f}, get_rect_size()); }

}  // namespace vz
