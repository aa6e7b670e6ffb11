#pragma once
// The coloured flash where a bullet strikes: sparks, a growing and fading
// flash and a dimming light; it removes itself. Without its scene a bare
// light stands in for it.
#include <glm/glm.hpp>

#include "engine/core/node3d.h"

namespace game {

class BulletHit : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/effects/bullet_hit";
  BulletHit() : vz::Node3D("BulletHit") {}

  glm::vec3 color{0.5f, 0.8f, 1.0f};
  double duration = 0.3;

  // A hit at `position` in the parent's space, from the scene when it exists.
  static BulletHit* spawn(vz::Node* parent, const glm::vec3& position,
                          const glm::vec3& hit_color = glm::vec3(0.5f, 0.8f, 1.0f));

 protected:
  void _ready() override;

 private:
  bool simple_ = false;
};

}  // namespace game
