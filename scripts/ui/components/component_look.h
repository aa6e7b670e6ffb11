#pragma once
// Small colour and box helpers the console's switches and buttons share.
#include <memory>

#include "engine/render/color.h"
#include "engine/ui/style_box.h"

namespace game::component_look {

inline vz::Color lighten(vz::Color c, float f) { return {c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a}; }
inline vz::Color darken(vz::Color c, float f) { return {c.r * (1 - f), c.g * (1 - f), c.b * (1 - f), c.a}; }

// A flat box with no content margin.
inline std::shared_ptr<vz::StyleBox> box(vz::Color bg, vz::Color border, float border_width, float radius) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = bg;
  s->border_color = border;
  s->border_width = border_width;
  s->corner_radius = radius;
  s->content_margin = 0.0f;
  return s;
}

}  // namespace game::component_look
