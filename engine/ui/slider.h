#pragma once
// A draggable value: click or drag along the track, or arrow keys.
#include "engine/ui/range.h"

namespace vz {

class Slider : public Range {
 public:
  Slider(std::string name, bool vertical) : Range(std::move(name)), vertical(vertical) {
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

class HSlider : public Slider {
 public:
  explicit HSlider(std::string name = "HSlider") : Slider(std::move(name), false) {}
};

class VSlider : public Slider {
 public:
  explicit VSlider(std::string name = "VSlider") : Slider(std::move(name), true) {}
};

}  // namespace vz
