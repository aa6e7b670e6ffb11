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

  Placed placed() const;

 private:
  CollisionObject* owner_ = nullptr;
  // The last placement, with the shape and global version it was made from.
  mutable Placed placed_;
  mutable Shape placed_shape_;
  mutable uint64_t placed_version_ = 0;
};

}  // namespace vz
