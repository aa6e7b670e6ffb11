#include "engine/ui/scroll_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

float ScrollContainer::get_max_scroll() const {
  float content = 0.0f;
  for (Control* c : get_layout_children()) content = std::max(content, c->get_combined_minimum_size().y);
  return std::max(0.0f, content - get_rect_size().y);
}

void ScrollContainer::sort_children() {
  scroll_vertical = std::clamp(scroll_vertical, 0.0f, get_max_scroll());
  glm::vec2 box = get_rect_size();
  for (Control* c : get_layout_children()) {
    glm::vec2 m = c->get_combined_minimum_size();
    c->full_rect = false;
    c->position = {0.0f, -scroll_vertical};
    c->size = {box.x, std::max(m.y, box.y)};
  }
}

void ScrollContainer::_gui_input(InputEvent& e) {
  if (e.type != InputEvent::Type::MOUSE_BUTTON || !e.pressed) return;
  if (e.button == MouseButton::WHEEL_UP) scroll_vertical -= scroll_step;
  else if (e.button == MouseButton::WHEEL_DOWN) scroll_vertical += scroll_step;
  else return;
  scroll_vertical = std::clamp(scroll_vertical, 0.0f, get_max_scroll());
  sort_children();
  accept_event();
}

}  // namespace vz
