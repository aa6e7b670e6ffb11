#pragma once
// A rectangle filled with one colour.
#include <string>

#include "engine/ui/control.h"

namespace vz {

class ColorRect : public Control {
 public:
  explicit ColorRect(std::string name = "ColorRect") : Control(std::move(name)) {}
  Color color{1.0f};
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
