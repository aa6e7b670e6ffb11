#pragma once
// Data only, like every node the renderer draws: the headless build runs the
// same trees without a renderer.
#include "engine/core/node3d.h"

namespace vz {

class Light3D : public Node3D {
 public:
  explicit Light3D(std::string name) : Node3D(std::move(name)) { set_data_only(); }
  glm::vec3 color{1.0f};
  float energy = 1.0f;
  bool shadow = false;
};

}  // namespace vz
