#pragma once
// A projectile that reacts to a repel field instead of being destroyed.
#include <glm/glm.hpp>

namespace game {

class Repellable {
 public:
  virtual ~Repellable() = default;
  virtual void repel(const glm::vec3& source, float force) = 0;
};

}  // namespace game
