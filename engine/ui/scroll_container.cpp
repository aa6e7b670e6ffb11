/*
 * Scrolls children by moving them: sort_children clamps scroll_vertical and places them at minus
 * that offset, so the other methods may push it out of range and then call sort_children. The
 * scrollable distance comes from the tallest child's minimum height, and the bar is drawn from the
 * same figure.
 */
#include "engine/ui/scroll_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

float ScrollContainer::content_height() const {
  float content = 0.0f;
  for (Control* c : get_layout_children()) content = std::max(content, c->get_combined_minimum_size().y);
  return content;
}

float ScrollContainer::get_max_scroll() const { return std::max(0.0f, content_height() - get_rect_size().y); }

void ScrollContainer::sort_children() {
  const float max_scroll = get_max_scroll();
  scroll_vertical = std::clamp(scroll_vertical, 0.0f, max_scroll);
  glm::vec2 box = get_rect_size();
  const float width = max_scroll > 0.0f ? std::max(0.0f, box.x - BAR_WIDTH - BAR_GAP) : box.x;
  for (Control* c : get_layout_children()) {
    glm::vec2 m = c->get_combined_minimum_size();
    c->full_rect = false;
    c->position = {0.0f, -scroll_vertical};
    c->size = {width, std::max(m.y, box.y)};
  }
}

void ScrollContainer::ensure_control_visible(const Control* control) {
  if (!control || !is_ancestor_of(control)) return;
  const float view = get_rect_size().y;
  // Adding the scroll back undoes the shift of the laid-out child and gives a position within the
  // content; this needs a layout that matches the current scroll_vertical.
  const float top = control->get_global_position().y - get_global_position().y + scroll_vertical;
  const float bottom = top + control->get_rect_size().y;
  float s = scroll_vertical;
  if (bottom > s + view) s = bottom - view;
  // Tested last so that the top wins when the control is taller than the view.
  if (top < s) s = top;
  scroll_vertical = s;
  sort_children();
}

void ScrollContainer::_gui_input(InputEvent& e) {
  if (e.type != InputEvent::Type::MOUSE_BUTTON || !e.pressed) return;
  if (e.button == MouseButton::WHEEL_UP) scroll_vertical -= scroll_step;
  else if (e.button == MouseButton::WHEEL_DOWN) scroll_vertical += scroll_step;
  else return;
  sort_children();
  accept_event();
}

void ScrollContainer::_draw_self(Canvas& canvas) {
  const glm::vec2 box = get_rect_size();
  const float content = content_height();
  if (content <= box.y || box.y <= 0.0f) return;
  const float x = box.x - BAR_WIDTH;
  canvas.draw_rect({x, 0.0f}, {BAR_WIDTH, box.y}, {1.0f, 1.0f, 1.0f, 0.08f});
  const float thumb = std::max(12.0f, box.y * box.y / content);
  // Content 500 in a box of 200 gives a thumb of 80, and scroll 150 of 300 puts it at 60. The
  // early return keeps the divisor above zero.
  const float at = (box.y - thumb) * scroll_vertical / (content - box.y);
  canvas.draw_rect({x, at}, {BAR_WIDTH, thumb}, {1.0f, 1.0f, 1.0f, 0.35f});
}

}  // namespace vz
