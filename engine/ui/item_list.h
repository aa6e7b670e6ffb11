/*
 * Declares the list control: rows live in a vector, and the selection is an index into it, so code
 * that adds or removes rows has to keep that index in step. Input and drawing are overrides called
 * through the Control base.
 */
#pragma once
// A vertical list of selectable text rows.
#include "engine/ui/control.h"

namespace vz {

class ItemList : public Control {
 public:
  explicit ItemList(std::string name = "ItemList") : Control(std::move(name)) {
    // Tab traversal visits only controls in mode ALL, and the arrow and Enter keys need the focus
    // to arrive here.
    focus_mode = FocusMode::ALL;
    clip_contents = true;
  }
  struct Item {
    std::string text;
    bool disabled = false;
    bool selectable = true;
    Color custom_fg_color{0.0f};  // alpha 0: the default colour
    std::string metadata;
  };
  int font_size = 16;
  // Distance the content is shifted up, in the same units as the row height.
  float scroll = 0.0f;

  int add_item(const std::string& text);
  void clear();
  int get_item_count() const { return static_cast<int>(items_.size()); }
  // Unlike the text and metadata getters, this throws std::out_of_range on a bad index.
  const Item& get_item(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  Item& get_item(int i) { return items_.at(static_cast<std::size_t>(i)); }
  std::string get_item_text(int i) const;
  void set_item_text(int i, const std::string& t);
  void set_item_disabled(int i, bool d);
  void set_item_custom_fg_color(int i, Color c);
  void set_item_metadata(int i, const std::string& m);
  std::string get_item_metadata(int i) const;
  void remove_item(int i);
  // Selects without emitting (as code does); clicks emit item_selected.
  void select(int i);
  void deselect_all() { selected_ = -1; }
  int get_selected() const { return selected_; }
  std::vector<int> get_selected_items() const;
  bool is_selected(int i) const { return selected_ == i; }
  float get_row_height() const;
  int get_item_at_position(glm::vec2 local) const;

  Signal<int> item_selected;
  Signal<int> item_activated;

  glm::vec2 _get_minimum_size() const override { return {32.0f, get_row_height()}; }
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;

 private:
  std::vector<Item> items_;
  // Holds -1 when nothing is selected.
  int selected_ = -1;
};

}  // namespace vz
