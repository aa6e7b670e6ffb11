#pragma once
// A panel look: background, border and rounded corners.
#include <glm/glm.hpp>

namespace vz {

struct StyleBox {
  glm::vec4 bg_color{0.1f, 0.1f, 0.12f, 0.9f};
  bool draw_center = true;
  glm::vec4 border_color{0.3f, 0.3f, 0.35f, 1.0f};
  float border_width = 0.0f;  // all four sides
  float corner_radius = 0.0f;
  float content_margin = 4.0f;  // inner padding used by containers
  // A drop shadow: the box grown by shadow_size on every side, moved by
  // shadow_offset, drawn under it.
  glm::vec4 shadow_color{0.0f, 0.0f, 0.0f, 0.0f};
  float shadow_size = 0.0f;
  glm::vec2 shadow_offset{0.0f};
};

}  // namespace vz
