/*
 * Keeps a list of text rows with at most one selected, and handles its scrolling, clicks, keys and
 * drawing. Row height ties the parts together: hit testing, the scroll limit and drawing all
 * derive from get_row_height() and the scroll offset, so a change to one must be matched in the
 * others. Changing the selection from code is silent, while user input emits signals.
 */
#include "engine/ui/item_list.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

int ItemList::add_item(const std::string& text) {
  items_.push_back(Item{text});
  queue_redraw();
  return static_cast<int>(items_.size()) - 1;
}

void ItemList::clear() {
  items_.clear();
  selected_ = -1;
  scroll = 0.0f;
}

// An index out of range reads as an empty string here, and the setters below ignore one.
std::string ItemList::get_item_text(int i) const {
  return i >= 0 && i < get_item_count() ? items_[static_cast<std::size_t>(i)].text : std::string();
}
void ItemList::set_item_text(int i, const std::string& t) {
  if (i >= 0 && i < get_item_count()) items_[static_cast<std::size_t>(i)].text = t;
}
void ItemList::set_item_disabled(int i, bool d) {
  if (i >= 0 && i < get_item_count()) items_[static_cast<std::size_t>(i)].disabled = d;
}
void ItemList::set_item_custom_fg_color(int i, Color c) {
  if (i >= 0 && i < get_item_count()) items_[static_cast<std::size_t>(i)].custom_fg_color = c;
}
void ItemList::set_item_metadata(int i, const std::string& m) {
  if (i >= 0 && i < get_item_count()) items_[static_cast<std::size_t>(i)].metadata = m;
}
std::string ItemList::get_item_metadata(int i) const {
  return i >= 0 && i < get_item_count() ? items_[static_cast<std::size_t>(i)].metadata : std::string();
}
void ItemList::remove_item(int i) {
  if (i < 0 || i >= get_item_count()) return;
  items_.erase(items_.begin() + i);
  if (selected_ == i) selected_ = -1;
  else if (selected_ > i) --selected_;
}
// An index out of range clears the selection.
void ItemList::select(int i) { selected_ = (i >= 0 && i < get_item_count()) ? i : -1; }

std::vector<int> ItemList::get_selected_items() const {
  return selected_ >= 0 ? std::vector<int>{selected_} : std::vector<int>{};
}

float ItemList::get_row_height() const {
  // The extra 6 is split by the drawing code, which starts the text 3 below the top of the row.
  return measure_text("Ag", get_theme_font_size("font_size", font_size)).y + 6.0f;
}

int ItemList::get_item_at_position(glm::vec2 local) const {
  // Negative y must be refused before the cast, which truncates towards zero and could turn a
  // point just above the list into row 0.
  if (local.x < 0.0f || local.x >= get_rect_size().x || local.y < 0.0f) return -1;
  // With rows 22 high and a scroll of 44, a local y of 10 gives 54 / 22, which truncates to row 2.
  int i = static_cast<int>((local.y + scroll) / get_row_height());
  return i >= 0 && i < get_item_count() ? i : -1;
}

void ItemList::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  if (e.type == T::MOUSE_BUTTON && e.pressed) {
    // Ten rows of 22 in a box 100 high can scroll by 120; a list that fits gives 0.
    float max_scroll = std::max(0.0f, get_row_height() * static_cast<float>(get_item_count()) - get_rect_size().y);
    if (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN) {
      // One wheel step moves three rows, held between the top and the scroll limit.
      scroll = std::clamp(scroll + (e.button == MouseButton::WHEEL_UP ? -1.0f : 1.0f) * get_row_height() * 3.0f, 0.0f,
                          max_scroll);
      accept_event();
      return;
    }
    if (e.button != MouseButton::LEFT) return;
    // Accepted before the row test, so clicks on empty space or on a disabled row are still
    // consumed.
    accept_event();
    int i = get_item_at_position(e.position);
    if (i < 0) return;
    const Item& it = items_[static_cast<std::size_t>(i)];
    if (it.disabled || !it.selectable) return;
    selected_ = i;
    item_selected.emit(i);
    return;
  }
  if (e.type == T::KEY && e.pressed && get_item_count() > 0) {
    // With no selection this is -1, so both Down and Up land on row 0.
    int i = selected_;
    if (e.keycode == keys::DOWN) i = std::min(get_item_count() - 1, i + 1);
    else if (e.keycode == keys::UP) i = std::max(0, i - 1);
    else if ((e.keycode == keys::ENTER || e.keycode == keys::KP_ENTER) && selected_ >= 0) {
      item_activated.emit(selected_);
      accept_event();
      return;
    } else {
      return;
    }
    accept_event();
    // A signal goes out only when the selection really moves; at either end of the list the key is
    // consumed without one.
    if (i != selected_ && !items_[static_cast<std::size_t>(i)].disabled) {
      selected_ = i;
      item_selected.emit(i);
    }
  }
}

void ItemList::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  StyleBox bg;
  bg.bg_color = {0.07f, 0.08f, 0.11f, 1.0f};
  bg.border_width = 1.0f;
  const StyleBox* over = get_theme_stylebox("panel");
  canvas.draw_style_box(over ? *over : bg, {0.0f, 0.0f}, sz);
  const int fs = get_theme_font_size("font_size", font_size);
  const float rh = get_row_height();
  const Color fc = get_theme_color("font_color", Color(0.9f, 0.9f, 0.9f, 1.0f));
  canvas.push_clip({0.0f, 0.0f}, sz);
  for (int i = 0; i < get_item_count(); ++i) {
    float y = static_cast<float>(i) * rh - scroll;
    // Rows wholly above or below the box are skipped; partly visible ones are drawn and cut by the
    // clip.
    if (y + rh < 0.0f || y > sz.y) continue;
    const Item& it = items_[static_cast<std::size_t>(i)];
    if (i == selected_) canvas.draw_rect({1.0f, y}, {sz.x - 2.0f, rh}, Color(0.25f, 0.4f, 0.7f, 0.8f));
    // Zero alpha in the item's own colour means it is unset and the theme colour applies.
    Color c = it.custom_fg_color.a > 0.0f ? it.custom_fg_color : fc;
    if (it.disabled) c.a *= 0.5f;
    canvas.draw_string({6.0f, y + 3.0f}, it.text, fs, c);
  }
  canvas.pop_clip();
}

}  // namespace vz
