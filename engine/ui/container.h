#pragma once
// Controls that place their children. The GUI layer sorts every container
// once a frame (parents first); tests may call sort_children() directly.

#include "engine/ui/control.h"

namespace vz {

class Container : public Control {
 public:
  explicit Container(std::string name = "Container") : Control(std::move(name)) {
    mouse_filter = MouseFilter::PASS;
    mark_container();
  }
  virtual void sort_children() {}
  glm::vec2 _get_minimum_size() const override;
  // Visible child controls, in order.
  std::vector<Control*> get_layout_children() const;
  // Places a child inside a rectangle according to its size flags.
  static void fit_child_in_rect(Control* child, glm::vec2 pos, glm::vec2 size);
};

}  // namespace vz
