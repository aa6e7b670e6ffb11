#pragma once
#include <string>

#include "engine/ui/container.h"

namespace vz {

// A panel (stylebox "panel") whose children fill it inside its content margin.
class PanelContainer : public Container {
 public:
  explicit PanelContainer(std::string name = "PanelContainer") : Container(std::move(name)) {
    mouse_filter = MouseFilter::STOP;
  }
  StyleBox style;
  const StyleBox& get_style() const {
    const StyleBox* s = get_theme_stylebox("panel");
    return s ? *s : style;
  }
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
