#pragma once
// Data only, like every node the renderer draws: the headless build runs the
// same trees without a renderer.
#include <glm/glm.hpp>

#include "engine/core/node.h"

namespace vz {

// The look of the world: background, ambient light and glow.
class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {
    set_draw_kind(DrawKind::ENVIRONMENT);
  }
  glm::vec4 background_color{0.0f, 0.0f, 0.02f, 1.0f};
  glm::vec3 ambient_color{0.2f};
  float ambient_energy = 1.0f;
  bool glow_enabled = true;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.1f;
  float glow_threshold = 1.0f;
  bool fog_enabled = false;
  glm::vec3 fog_color{0.0f};
  float fog_density = 0.0f;
};

}  // namespace vz
