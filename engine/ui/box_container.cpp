/*
 * Lays visible children along one axis. Index `a` is the main axis and `o` the cross axis, so a
 * single code path serves rows and columns. Sizes come from each child's combined minimum, and
 * Container::fit_child_in_rect does the final placement.
 */
#include "engine/ui/box_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

glm::vec2 BoxContainer::_get_minimum_size() const {
  const int a = vertical ? 1 : 0, o = 1 - a;
  glm::vec2 m(0.0f);
  auto kids = get_layout_children();
  for (Control* c : kids) {
    glm::vec2 cm = c->get_combined_minimum_size();
    m[a] += cm[a];
    m[o] = std::max(m[o], cm[o]);
  }
  // Separation counts only between children: minimums 20, 30 and 40 with separation 4 need 98.
  if (kids.size() > 1) m[a] += static_cast<float>(get_separation()) * static_cast<float>(kids.size() - 1);
  return m;
}

void BoxContainer::sort_children() {
  const int a = vertical ? 1 : 0, o = 1 - a;
  auto kids = get_layout_children();
  // The unsigned size() - 1 below would wrap on an empty list.
  if (kids.empty()) return;
  glm::vec2 box = get_rect_size();
  const float sep = static_cast<float>(get_separation());
  float used = sep * static_cast<float>(kids.size() - 1);
  float stretch_total = 0.0f;
  for (Control* c : kids) {
    used += c->get_combined_minimum_size()[a];
    int flags = vertical ? c->size_flags_vertical : c->size_flags_horizontal;
    if (flags & SIZE_EXPAND) stretch_total += c->size_flags_stretch_ratio;
  }
  // Children that need more than the box overflow its end; none shrinks.
  float spare = std::max(0.0f, box[a] - used);
  float cursor = 0.0f;
  if (stretch_total <= 0.0f) {
    if (alignment == Alignment::CENTER) cursor = spare * 0.5f;
    if (alignment == Alignment::END) cursor = spare;
  }
  for (Control* c : kids) {
    float len = c->get_combined_minimum_size()[a];
    int flags = vertical ? c->size_flags_vertical : c->size_flags_horizontal;
    // In a 300 box with separation 4, minimums 50 and 30 and ratios 1 and 3 leave 216 spare,
    // giving lengths 104 and 192.
    if ((flags & SIZE_EXPAND) && stretch_total > 0.0f) len += spare * c->size_flags_stretch_ratio / stretch_total;
    glm::vec2 pos(0.0f), sz(0.0f);
    pos[a] = cursor;
    sz[a] = len;
    sz[o] = box[o];
    // The main axis is decided here; only the cross axis follows the flags.
    int h = c->size_flags_horizontal, v = c->size_flags_vertical;
    // Without SIZE_FILL, fit_child_in_rect would cut the child back to its minimum; the caller's
    // flags return right after.
    if (vertical) c->size_flags_vertical |= SIZE_FILL; else c->size_flags_horizontal |= SIZE_FILL;
    fit_child_in_rect(c, pos, sz);
    c->size_flags_horizontal = h;
    c->size_flags_vertical = v;
    cursor += len + sep;
  }
}

}  // namespace vz
