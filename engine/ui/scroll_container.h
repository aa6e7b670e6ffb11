#pragma once
#include <string>

#include "engine/ui/container.h"

namespace vz {

// Scrolls one child vertically with the mouse wheel, clipped to its rect.
// While the child is taller than the box, a slim bar at the right edge shows
// where the view lies, and the child is narrowed so the bar covers nothing.
class ScrollContainer : public Container {
 public:
  static constexpr float BAR_WIDTH = 4.0f;
  static constexpr float BAR_GAP = 2.0f;

  explicit ScrollContainer(std::string name = "ScrollContainer") : Container(std::move(name)) {
    clip_contents = true;
    mouse_filter = MouseFilter::PASS;
  }
  float scroll_vertical = 0.0f;
  float scroll_step = 40.0f;
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override { return glm::vec2(0.0f); }
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;
  float get_max_scroll() const;
  // Scrolls the least that brings `control` (inside the content) into view,
  // its top first when it is taller than the box.
  void ensure_control_visible(const Control* control);

 private:
  float content_height() const;
};

}  // namespace vz
