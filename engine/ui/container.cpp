/*
 * Shared helpers for layout classes: which children take part, how much room they need, and how
 * one is fitted into a slot.
 */
#include "engine/ui/container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

// Hidden children take no room, and only direct children count.
std::vector<Control*> Container::get_layout_children() const {
  std::vector<Control*> out;
  for (Node* n : get_children())
    if (auto* c = dynamic_cast<Control*>(n); c && c->visible) out.push_back(c);
  return out;
}

glm::vec2 Container::_get_minimum_size() const {
  glm::vec2 m(0.0f);
  for (Control* c : get_layout_children()) m = glm::max(m, c->get_combined_minimum_size());
  return m;
}

void Container::fit_child_in_rect(Control* child, glm::vec2 pos, glm::vec2 size) {
  // A full_rect child would ignore the position and size set below.
  child->full_rect = false;
  glm::vec2 min = child->get_combined_minimum_size();
  glm::vec2 sz = size, p = pos;
  // Per axis, FILL wins over the shrink flags. A minimum of 40 in a slot of 100 starts at 0, 30 or
  // 60 for begin, centre or end.
  auto axis = [&](int flags, int i) {
    if (flags & SIZE_FILL) return;
    sz[i] = std::min(min[i], size[i]);
    if (flags & SIZE_SHRINK_CENTER) p[i] = pos[i] + (size[i] - sz[i]) * 0.5f;
    else if (flags & SIZE_SHRINK_END) p[i] = pos[i] + size[i] - sz[i];
  };
  axis(child->size_flags_horizontal, 0);
  axis(child->size_flags_vertical, 1);
  child->position = p;
  child->size = sz;
}

}  // namespace vz
