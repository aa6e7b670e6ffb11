/*
 * Attaches a shape to its parent collision object while in the tree, and caches its world
 * placement and bounds for the physics queries.
 */
#include "engine/physics/collision_shape.h"

#include <atomic>

#include "engine/physics/collision_object.h"

namespace vz {

CollisionShape::CollisionShape(std::string name, Shape s) : Node3D(std::move(name)), shape(s) {
  set_data_only();
  tree_entered.connect([this] {
    // Under any other kind of parent owner_ stays null and the shape is listed nowhere.
    owner_ = dynamic_cast<CollisionObject*>(get_parent());
    if (owner_) owner_->_add_shape(this);
  });
  tree_exiting.connect([this] {
    if (owner_) owner_->_remove_shape(this);
    owner_ = nullptr;
  });
}

const CollisionShape::Placement& CollisionShape::placement() const {
  const uint64_t version = get_global_version();
  const bool same_shape = shape.kind == placed_shape_.kind && shape.radius == placed_shape_.radius &&
                          shape.height == placed_shape_.height && shape.size == placed_shape_.size;
  // `shape` is a public field that can change unannounced, so its values are compared with the
  // copy last placed.
  if (version != placed_version_ || !same_shape) {
    placement_.placed = Placed::make(shape, get_global_transform());
    placement_.bounds = placement_.placed.bounds();
    static std::atomic<uint64_t> serials{0};  // trees may run on several threads
    // Serials start at 1 because PhysicsWorld::refresh records 0 for a disabled shape.
    placement_.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    placed_shape_ = shape;
    placed_version_ = version;
  }
  return placement_;
}

}  // namespace vz
