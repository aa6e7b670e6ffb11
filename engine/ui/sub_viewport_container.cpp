/*
 * Lists the direct children that are SubViewports afresh on each call, then sizes them when
 * stretch is on and draws them in child order, later ones on top.
 */
#include "engine/ui/sub_viewport_container.h"

#include "engine/render/sub_viewport.h"
#include "engine/ui/canvas.h"

namespace vz {

std::vector<SubViewport*> SubViewportContainer::get_viewports() const {
  std::vector<SubViewport*> out;
  for (Node* n : get_children())
    if (auto* v = dynamic_cast<SubViewport*>(n)) out.push_back(v);
  return out;
}

void SubViewportContainer::sort_children() {
  if (!stretch) return;
  // The floor of 1 keeps a collapsed container from giving its viewports an empty size; fractions
  // are cut, so 200.7 becomes 200.
  glm::ivec2 sz = glm::max(glm::ivec2(1), glm::ivec2(get_rect_size()));
  for (SubViewport* v : get_viewports()) v->size = sz;
}

void SubViewportContainer::_draw_self(Canvas& canvas) {
  for (SubViewport* v : get_viewports())
    canvas.draw_viewport(v, {0.0f, 0.0f}, stretch ? get_rect_size() : glm::vec2(v->size));
}

}  // namespace vz
