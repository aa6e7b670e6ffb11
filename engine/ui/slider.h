#pragma once
// A draggable value: click or drag along the track, or arrow keys.

#include "engine/ui/range.h"

namespace vz {

class Slider : public Range {
 public:
  Slider(std::string name, bool is_vertical) : Range(std::move(name)), vertical(is_vertical) {
    focus_mode = FocusMode::ALL;
  }
  bool vertical;
  bool editable = true;
  glm::vec2 _get_minimum_size() const override { return vertical ? glm::vec2(16, 48) : glm::vec2(48, 16); }
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;

 private:
  void set_from_position(glm::vec2 local);
  bool dragging_ = false;
};

}  // namespace vz
