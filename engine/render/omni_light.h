#pragma once
// Data only, like every node the renderer draws: the headless build runs the
// same trees without a renderer.
#include "engine/render/light3d.h"

namespace vz {

class OmniLight : public Light3D {
 public:
  explicit OmniLight(std::string name = "OmniLight") : Light3D(std::move(name)) { set_draw_kind(DrawKind::OMNI_LIGHT); }
  float range = 10.0f;
  float attenuation = 1.0f;
};

}  // namespace vz
