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

  struct Placement {
    Placed placed;
    Aabb bounds;
    uint64_t serial = 0;  // new for every rebuild, across all shapes
  };
  // Where the shape is now, kept until the shape or its transform changes.
  const Placement& placement() const;
  Placed placed() const { return placement().placed; }

 private:
  CollisionObject* owner_ = nullptr;
  mutable Placement placement_;
  mutable Shape placed_shape_;
  mutable uint64_t placed_version_ = 0;
};

}  // namespace vz
