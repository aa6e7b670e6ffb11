#pragma once
// A body that never moves by itself (walls, asteroids, structures).
#include "engine/physics/collision_object.h"

namespace vz {

class StaticBody : public CollisionObject {
 public:
  explicit StaticBody(std::string name = "StaticBody") : CollisionObject(std::move(name), Type::STATIC) {}
};

}  // namespace vz
