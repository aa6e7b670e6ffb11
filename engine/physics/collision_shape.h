#pragma once
// A shape child of a collision object (body or area).
#include "engine/core/node3d.h"
#include "engine/physics/shape.h"

namespace vz {

class CollisionObject;

class CollisionShape : public Node3D {
 public:
  explicit CollisionShape(std::string name = "CollisionShape", Shape s = Shape::sphere(0.5f));
  Shape shape;
  bool disabled = false;

  Placed placed() const { return Placed::make(shape, get_global_transform()); }

 private:
  CollisionObject* owner_ = nullptr;
};

}  // namespace vz
