#include "engine/ui/container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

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
  child->full_rect = false;
  glm::vec2 min = child->get_combined_minimum_size();
  glm::vec2 sz = size, p = pos;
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

glm::vec2 BoxContainer::_get_minimum_size() const {
  const int a = vertical ? 1 : 0, o = 1 - a;
  glm::vec2 m(0.0f);
  auto kids = get_layout_children();
  for (Control* c : kids) {
    glm::vec2 cm = c->get_combined_minimum_size();
    m[a] += cm[a];
    m[o] = std::max(m[o], cm[o]);
  }
  if (kids.size() > 1) m[a] += static_cast<float>(get_separation()) * static_cast<float>(kids.size() - 1);
  return m;
}

void BoxContainer::sort_children() {
  const int a = vertical ? 1 : 0, o = 1 - a;
  auto kids = get_layout_children();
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
  float spare = std::max(0.0f, box[a] - used);
  float cursor = 0.0f;
  if (stretch_total <= 0.0f) {
    if (alignment == Alignment::CENTER) cursor = spare * 0.5f;
    if (alignment == Alignment::END) cursor = spare;
  }
  for (Control* c : kids) {
    float len = c->get_combined_minimum_size()[a];
    int flags = vertical ? c->size_flags_vertical : c->size_flags_horizontal;
    if ((flags & SIZE_EXPAND) && stretch_total > 0.0f) len += spare * c->size_flags_stretch_ratio / stretch_total;
    glm::vec2 pos(0.0f), sz(0.0f);
    pos[a] = cursor;
    sz[a] = len;
    sz[o] = box[o];
    // The main axis is decided here; only the cross axis follows the flags.
    int h = c->size_flags_horizontal, v = c->size_flags_vertical;
    if (vertical) c->size_flags_vertical |= SIZE_FILL; else c->size_flags_horizontal |= SIZE_FILL;
    fit_child_in_rect(c, pos, sz);
    c->size_flags_horizontal = h;
    c->size_flags_vertical = v;
    cursor += len + sep;
  }
}

namespace {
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
  for (Control* c : get_layout_children())
    fit_child_in_rect(c, {m.x, m.y}, glm::max(glm::vec2(0.0f), box - glm::vec2(m.x + m.z, m.y + m.w)));
}

void CenterContainer::sort_children() {
  glm::vec2 box = get_rect_size();
  for (Control* c : get_layout_children()) {
    c->full_rect = false;
    c->size = c->get_combined_minimum_size();
    c->position = glm::floor((box - c->size) * 0.5f);
  }
}

void GridContainer::measure(std::vector<float>& col_w, std::vector<float>& row_h) const {
  const int cols = std::max(1, columns);
  auto kids = get_layout_children();
  col_w.assign(static_cast<std::size_t>(cols), 0.0f);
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
  float spare = std::max(0.0f, get_rect_size().x - used);
  if (n_expand > 0)
    for (std::size_t i = 0; i < cw.size(); ++i)
      if (expand[i]) cw[i] += spare / static_cast<float>(n_expand);
  float y = 0.0f;
  for (std::size_t r = 0; r < rh.size(); ++r) {
    float x = 0.0f;
    for (std::size_t col = 0; col < cw.size(); ++col) {
      std::size_t i = r * cols + col;
      if (i >= kids.size()) break;
      fit_child_in_rect(kids[i], {x, y}, {cw[col], rh[r]});
      x += cw[col] + hs;
    }
    y += rh[r] + vs;
  }
}

glm::vec2 PanelContainer::_get_minimum_size() const {
  return Container::_get_minimum_size() + glm::vec2(2.0f * get_style().content_margin);
}

void PanelContainer::sort_children() {
  float m = get_style().content_margin;
  for (Control* c : get_layout_children())
    fit_child_in_rect(c, glm::vec2(m), glm::max(glm::vec2(0.0f), get_rect_size() - glm::vec2(2.0f * m)));
}

void PanelContainer::_draw_self(Canvas& canvas) { canvas.draw_style_box(get_style(), {0.0f, 0.0f}, get_rect_size()); }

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
