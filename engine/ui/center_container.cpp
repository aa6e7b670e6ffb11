/*
 * Children are placed independently, so several overlap around one centre.
 */
#include "engine/ui/center_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

void CenterContainer::sort_children() {
  glm::vec2 box = get_rect_size();
  for (Control* c : get_layout_children()) {
    c->full_rect = false;
    c->size = c->get_combined_minimum_size();
    // Floored to whole pixels: a 40 child in 101 lands at 30.
    c->position = glm::floor((box - c->size) * 0.5f);
  }
}

}  // namespace vz
