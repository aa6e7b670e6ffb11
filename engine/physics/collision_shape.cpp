#include "engine/physics/collision_shape.h"

#include "engine/physics/collision_object.h"

namespace vz {

CollisionShape::CollisionShape(std::string name, Shape s) : Node3D(std::move(name)), shape(s) {
  tree_entered.connect([this] {
    owner_ = dynamic_cast<CollisionObject*>(get_parent());
    if (owner_) owner_->_add_shape(this);
  });
  tree_exiting.connect([this] {
    if (owner_) owner_->_remove_shape(this);
    owner_ = nullptr;
  });
}

}  // namespace vz
