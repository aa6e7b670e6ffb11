#pragma once
// Data only, like every node the renderer draws: the headless build runs the
// same trees without a renderer.
#include "engine/render/light3d.h"

namespace vz {

// Shines along its -z axis.
class DirectionalLight : public Light3D {
 public:
  explicit DirectionalLight(std::string name = "DirectionalLight") : Light3D(std::move(name)) {
    set_draw_kind(DrawKind::DIRECTIONAL_LIGHT);
  }
};

}  // namespace vz
