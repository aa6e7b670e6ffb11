/*
 * Lays out child controls as tabs: the current one fills the space below a title bar and the
 * others are hidden. The tab list is not stored; tabs() rebuilds it from the children, so a tab's
 * index is its place among the Control children. A left press runs from _gui_input through
 * get_tab_at to set_current_tab, which lays out again and then emits. Hit testing and drawing both
 * add up tab_width, so they must keep using the same widths.
 */
#include "engine/ui/tab_container.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

std::vector<Control*> TabContainer::tabs() const {
  std::vector<Control*> out;
  for (Node* n : get_children())
    if (auto* c = dynamic_cast<Control*>(n)) out.push_back(c);
  return out;
}

int TabContainer::get_tab_count() const { return static_cast<int>(tabs().size()); }

Control* TabContainer::get_tab_control(int i) const {
  auto t = tabs();
  return i >= 0 && i < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(i)] : nullptr;
}

std::string TabContainer::get_tab_title(int i) const {
  // Only the key's presence counts, so a title set to an empty string still hides the child's
  // name.
  if (auto it = titles_.find(i); it != titles_.end()) return it->second;
  Control* c = get_tab_control(i);
  return c ? c->get_name() : std::string();
}

void TabContainer::set_tab_title(int i, const std::string& title) { titles_[i] = title; }

void TabContainer::set_current_tab(int i) {
  if (i < 0 || i >= get_tab_count()) return;
  bool changed = i != current_;
  current_ = i;
  // The layout comes before the signals, so handlers already find the new tab visible. Choosing
  // the current tab again emits tab_selected alone.
  sort_children();
  tab_selected.emit(i);
  if (changed) tab_changed.emit(i);
}

float TabContainer::get_tab_bar_height() const {
  // A fixed sample with a tall letter and a descender keeps the bar's height independent of the
  // titles.
  return measure_text("Ag", get_theme_font_size("font_size", font_size)).y + 10.0f;
}

float TabContainer::tab_width(int i) const {
  return measure_text(get_tab_title(i), get_theme_font_size("font_size", font_size)).x + 24.0f;
}

int TabContainer::get_tab_at(glm::vec2 local) const {
  if (local.y < 0.0f || local.y >= get_tab_bar_height()) return -1;
  float x = 0.0f;
  for (int i = 0; i < get_tab_count(); ++i) {
    float w = tab_width(i);
    // Spans are half-open: with widths 60 and 80, x = 60 belongs to tab 1, and x = 140 is past the
    // end and gives -1.
    if (local.x >= x && local.x < x + w) return i;
    x += w;
  }
  return -1;
}

void TabContainer::sort_children() {
  auto t = tabs();
  // Without a tab the upper limit below would be -1, and std::clamp is undefined when it lies
  // under the lower one.
  if (t.empty()) return;
  // Children may have gone since the last layout: with two tabs left, a current_ of 4 becomes 1.
  current_ = std::clamp(current_, 0, static_cast<int>(t.size()) - 1);
  float bar = get_tab_bar_height();
  glm::vec2 sz = get_rect_size();
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i]->visible = static_cast<int>(i) == current_;
    if (t[i]->visible) fit_child_in_rect(t[i], {0.0f, bar}, {sz.x, std::max(0.0f, sz.y - bar)});
  }
}

glm::vec2 TabContainer::_get_minimum_size() const {
  glm::vec2 m(0.0f);
  // Hidden tabs are asked too, so that the container has room for whichever is chosen next.
  for (Control* c : tabs()) m = glm::max(m, c->get_combined_minimum_size());
  return m + glm::vec2(0.0f, get_tab_bar_height());
}

void TabContainer::_gui_input(InputEvent& e) {
  if (e.type != InputEvent::Type::MOUSE_BUTTON || !e.pressed || e.button != MouseButton::LEFT) return;
  int i = get_tab_at(e.position);
  if (i >= 0) {
    set_current_tab(i);
    accept_event();
  }
}

void TabContainer::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  float bar = get_tab_bar_height();
  StyleBox panel;
  panel.bg_color = {0.1f, 0.11f, 0.15f, 0.95f};
  panel.border_width = 1.0f;
  const StyleBox* over = get_theme_stylebox("panel");
  canvas.draw_style_box(over ? *over : panel, {0.0f, bar}, {sz.x, std::max(0.0f, sz.y - bar)});
  const int fs = get_theme_font_size("font_size", font_size);
  float x = 0.0f;
  for (int i = 0; i < get_tab_count(); ++i) {
    float w = tab_width(i);
    bool cur = i == current_;
    // The box is 2 units narrower than the tab, which leaves a gap between neighbours; a press in
    // the gap still counts.
    canvas.draw_rect({x, 0.0f}, {w - 2.0f, bar}, cur ? Color(0.2f, 0.3f, 0.5f, 1.0f) : Color(0.13f, 0.14f, 0.19f, 1.0f),
                     true, 1.0f, 3.0f);
    glm::vec2 ts = canvas.get_string_size(get_tab_title(i), fs);
    canvas.draw_string({x + (w - ts.x) * 0.5f, (bar - ts.y) * 0.5f}, get_tab_title(i), fs,
                       cur ? get_theme_color("font_selected_color", Color(1.0f))
                           : get_theme_color("font_unselected_color", Color(0.7f, 0.7f, 0.7f, 1.0f)));
    x += w;
  }
}

}  // namespace vz
