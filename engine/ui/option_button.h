#pragma once
// A drop-down choice: pressing it opens the list of items over everything
// else; picking one selects it and emits item_selected. A click outside the
// list closes it.
#include "engine/ui/button.h"

namespace vz {

class ItemList;
class CanvasLayer;

class OptionButton : public Button {
 public:
  explicit OptionButton(std::string name = "OptionButton");
  void add_item(const std::string& label, int id = -1);
  void clear();
  int get_item_count() const { return static_cast<int>(items_.size()); }
  std::string get_item_text(int index) const;
  int get_item_id(int index) const;
  int get_item_index(int id) const;
  // Selects without emitting (as code does).
  void select(int index);
  int get_selected() const { return selected_; }
  int get_selected_id() const { return get_item_id(selected_); }
  bool is_popup_open() const { return popup_ != nullptr; }
  ItemList* get_popup_list() const { return list_; }
  void show_popup();
  void hide_popup();
  Signal<int> item_selected;

  void _draw_self(Canvas& canvas) override;

 private:
  struct Item {
    std::string text;
    int id;
  };
  std::vector<Item> items_;
  int selected_ = -1;
  CanvasLayer* popup_ = nullptr;
  ItemList* list_ = nullptr;
};

}  // namespace vz
