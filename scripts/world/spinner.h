#pragma once
// A 3D object that turns by a fixed angular velocity every frame: tumbling
// asteroids, spinning warp rings and prizes.
#include <glm/glm.hpp>

#include "engine/core/node3d.h"

namespace game {

class Spinner : public vz::Node3D {
 public:
  explicit Spinner(std::string name = "Spinner", glm::vec3 spin = glm::vec3(0.0f))
      : vz::Node3D(std::move(name)), angular_velocity(spin) {}
  glm::vec3 angular_velocity{0.0f};  // radians per second about x, y, z

 protected:
  void _process(double delta) override;
};

}  // namespace game
