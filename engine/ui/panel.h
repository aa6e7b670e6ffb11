#pragma once
#include "engine/ui/control.h"

namespace vz {

// A plain box drawn with its stylebox ("panel" override, else `style`).
class Panel : public Control {
 public:
  explicit Panel(std::string name = "Panel") : Control(std::move(name)) {}
  StyleBox style;
  const StyleBox& get_style() const {
    const StyleBox* s = get_theme_stylebox("panel");
    return s ? *s : style;
  }
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
