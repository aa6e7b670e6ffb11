#pragma once
#include "engine/ui/range.h"

namespace vz {

// A filled bar ("background" and "fill" styleboxes), with an optional percentage.
class ProgressBar : public Range {
 public:
  explicit ProgressBar(std::string name = "ProgressBar") : Range(std::move(name)) {
    step = 0.0;
    mouse_filter = MouseFilter::IGNORE;
  }
  bool show_percentage = true;
  int font_size = 14;
  std::string get_percentage_text() const;
  glm::vec2 _get_minimum_size() const override { return {16.0f, show_percentage ? 20.0f : 6.0f}; }
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
