#pragma once
// Shows one child control at a time under a row of tab titles (the
// children's names unless set_tab_title was called).
#include "engine/ui/container.h"

namespace vz {

class TabContainer : public Container {
 public:
  explicit TabContainer(std::string name = "TabContainer") : Container(std::move(name)) {
    mouse_filter = MouseFilter::STOP;
  }
  int font_size = 16;
  int get_tab_count() const;
  int get_current_tab() const { return current_; }
  // Emits tab_changed when the tab changes.
  void set_current_tab(int i);
  Control* get_tab_control(int i) const;
  std::string get_tab_title(int i) const;
  void set_tab_title(int i, const std::string& title);
  float get_tab_bar_height() const;
  // The tab whose title lies under a local point, or -1.
  int get_tab_at(glm::vec2 local) const;
  Signal<int> tab_changed;
  Signal<int> tab_selected;

  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;

 private:
  std::vector<Control*> tabs() const;
  float tab_width(int i) const;
  std::map<int, std::string> titles_;
  int current_ = 0;
};

}  // namespace vz
