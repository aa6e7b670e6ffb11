#pragma once
// The fireball of bombs, mines and rockets: emitters, a growing shockwave
// and a bright fading light, scaled by `size`; it removes itself. Without
// its scene a light and one particle burst stand in for it.
#include <glm/glm.hpp>

#include "engine/core/node3d.h"

namespace game {

class Explosion : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/effects/explosion";
  Explosion() : vz::Node3D("Explosion") {}

  float size = 1.0f;
  double duration = 1.0;

  // An explosion at `position` in the parent's space.
  static Explosion* spawn(vz::Node* parent, const glm::vec3& position, float explosion_size = 1.0f);

 protected:
  void _ready() override;

 private:
  void _shake_camera();
  bool simple_ = false;
};

}  // namespace game
