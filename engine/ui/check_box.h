#pragma once
#include <string>

#include "engine/ui/button.h"

namespace vz {

// A toggle drawn as a box with a check mark and its text.
class CheckBox : public Button {
 public:
  explicit CheckBox(std::string name = "CheckBox", std::string label = {}) : Button(std::move(name), std::move(label)) {
    toggle_mode = true;
    alignment = Align::LEFT;
  }
  glm::vec2 _get_minimum_size() const override;
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
