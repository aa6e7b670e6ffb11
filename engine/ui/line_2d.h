#pragma once
// A polyline in its control's coordinates (trails, guides, route lines).
#include "engine/ui/control.h"

namespace vz {

class Line2D : public Control {
 public:
  explicit Line2D(std::string name = "Line2D") : Control(std::move(name)) { mouse_filter = MouseFilter::IGNORE; }
  std::vector<glm::vec2> points;
  float width = 2.0f;
  Color default_color{1.0f};
  bool closed = false;
  void add_point(glm::vec2 p) { points.push_back(p); }
  void clear_points() { points.clear(); }
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
