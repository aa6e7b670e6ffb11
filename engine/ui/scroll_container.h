#pragma once
#include <string>

#include "engine/ui/container.h"

namespace vz {

// Scrolls one child vertically with the mouse wheel, clipped to its rect.
class ScrollContainer : public Container {
 public:
  explicit ScrollContainer(std::string name = "ScrollContainer") : Container(std::move(name)) {
    clip_contents = true;
    mouse_filter = MouseFilter::PASS;
  }
  float scroll_vertical = 0.0f;
  float scroll_step = 40.0f;
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override { return glm::vec2(0.0f); }
  void _gui_input(InputEvent& e) override;
  float get_max_scroll() const;
};

}  // namespace vz
