#pragma once
// Faint horizontal scan lines over the console that drift downwards:
// `scroll_offset` (0 to 1) moves them by that share of their spacing.
#include "engine/ui/control.h"

namespace game {

class ScanlineOverlay : public vz::Control {
 public:
  explicit ScanlineOverlay(std::string name = "ScanlineOverlay") : vz::Control(std::move(name)) {
    mouse_filter = MouseFilter::IGNORE;
    full_rect = true;
  }
  float scroll_offset = 0.0f;
  float spacing = 4.0f;
  vz::Color color{0.6f, 0.9f, 1.0f, 0.035f};

  void _draw(vz::Canvas& canvas) override;
};

}  // namespace game
