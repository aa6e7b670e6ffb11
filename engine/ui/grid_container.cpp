/*
 * Measures the laid-out children into column widths and row heights, then either sums those into a
 * minimum size or places the children by them. Both paths go through measure(), so the reported
 * minimum and the placement agree on cell sizes and on the same separation constants. Children
 * fill the grid row by row in list order.
 */
#include "engine/ui/grid_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

void GridContainer::measure(std::vector<float>& col_w, std::vector<float>& row_h) const {
  // A column count of zero or less acts as one, which keeps the division and modulo below valid.
  const int cols = std::max(1, columns);
  auto kids = get_layout_children();
  col_w.assign(static_cast<std::size_t>(cols), 0.0f);
  // Rounds up so a partly filled last row gets a height: 7 children in 3 columns give (7 + 2) / 3
  // = 3 rows.
  row_h.assign((kids.size() + cols - 1) / cols, 0.0f);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    glm::vec2 m = kids[i]->get_combined_minimum_size();
    col_w[i % cols] = std::max(col_w[i % cols], m.x);
    row_h[i / cols] = std::max(row_h[i / cols], m.y);
  }
}

glm::vec2 GridContainer::_get_minimum_size() const {
  std::vector<float> cw, rh;
  measure(cw, rh);
  const float hs = static_cast<float>(get_theme_constant("h_separation", 4));
  const float vs = static_cast<float>(get_theme_constant("v_separation", 4));
  glm::vec2 m(0.0f);
  for (float w : cw) m.x += w;
  for (float h : rh) m.y += h;
  if (cw.size() > 1) m.x += hs * static_cast<float>(cw.size() - 1);
  if (rh.size() > 1) m.y += vs * static_cast<float>(rh.size() - 1);
  return m;
}

void GridContainer::sort_children() {
  std::vector<float> cw, rh;
  measure(cw, rh);
  const int cols = std::max(1, columns);
  const float hs = static_cast<float>(get_theme_constant("h_separation", 4));
  const float vs = static_cast<float>(get_theme_constant("v_separation", 4));
  // Columns whose children expand share the spare width.
  auto kids = get_layout_children();
  std::vector<bool> expand(cw.size(), false);
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i]->size_flags_horizontal & SIZE_EXPAND) expand[i % cols] = true;
  float used = hs * static_cast<float>(cw.size() - 1);
  int n_expand = 0;
  for (std::size_t i = 0; i < cw.size(); ++i) {
    used += cw[i];
    n_expand += expand[i] ? 1 : 0;
  }
  // An undersized container leaves columns at their minimum instead of shrinking them. With 100
  // wide, 60 used and two expanding columns, each gains 20.
  float spare = std::max(0.0f, get_rect_size().x - used);
  if (n_expand > 0)
    for (std::size_t i = 0; i < cw.size(); ++i)
      if (expand[i]) cw[i] += spare / static_cast<float>(n_expand);
  float y = 0.0f;
  for (std::size_t r = 0; r < rh.size(); ++r) {
    float x = 0.0f;
    for (std::size_t col = 0; col < cw.size(); ++col) {
      std::size_t i = r * cols + col;
      // The last row may be short, so placement stops at the last child.
      if (i >= kids.size()) break;
      fit_child_in_rect(kids[i], {x, y}, {cw[col], rh[r]});
      x += cw[col] + hs;
    }
    y += rh[r] + vs;
  }
}

}  // namespace vz
