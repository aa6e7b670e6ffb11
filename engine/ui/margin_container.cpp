/*
 * Reserves space around a container's children: the same four theme constants enlarge the minimum
 * size and shrink the rectangle given to each child.
 */
#include "engine/ui/margin_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

namespace {
// Packs left, top, right and bottom into x, y, z and w, with 0 as the default.
glm::vec4 margins(const Control& c) {
  return {static_cast<float>(c.get_theme_constant("margin_left", 0)),
          static_cast<float>(c.get_theme_constant("margin_top", 0)),
          static_cast<float>(c.get_theme_constant("margin_right", 0)),
          static_cast<float>(c.get_theme_constant("margin_bottom", 0))};
}
}  // namespace

glm::vec2 MarginContainer::_get_minimum_size() const {
  glm::vec4 m = margins(*this);
  return Container::_get_minimum_size() + glm::vec2(m.x + m.z, m.y + m.w);
}

void MarginContainer::sort_children() {
  glm::vec4 m = margins(*this);
  glm::vec2 box = get_rect_size();
  // Margins wider than the box leave a size of zero, not a negative one.
  for (Control* c : get_layout_children())
    fit_child_in_rect(c, {m.x, m.y}, glm::max(glm::vec2(0.0f), box - glm::vec2(m.x + m.z, m.y + m.w)));
}

}  // namespace vz
