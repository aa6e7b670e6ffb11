/*
 * Ties an object's time in the tree to its entry in the PhysicsWorld and keeps the list of its
 * shapes. Entering the tree sets world_ and registers the object; leaving unregisters it and
 * clears world_. A shape added or removed in between calls _mark_dirty, so the world's grid
 * follows at once instead of at the next sync.
 */
#include "engine/physics/collision_object.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"

namespace vz {

CollisionObject::CollisionObject(std::string name, Type type) : Node3D(std::move(name)), type_(type) {
  tree_entered.connect([this] {
    world_ = &get_tree()->extension<PhysicsWorld>();
    world_->_register(this);
  });
  tree_exiting.connect([this] {
    if (world_) world_->_unregister(this);
    world_ = nullptr;
  });
}

CollisionObject::~CollisionObject() {
  // world_ is still set here only if tree_exiting has not run; the world's entry holds a raw
  // pointer that must not outlive the object.
  if (world_) world_->_unregister(this);
}

void CollisionObject::set_collision_layer_value(int bit, bool on) {
  // Bits run from 1 to 32: bit 3 gives 1u << 2, which is 4.
  uint32_t m = 1u << (bit - 1);
  collision_layer = on ? (collision_layer | m) : (collision_layer & ~m);
}

void CollisionObject::set_collision_mask_value(int bit, bool on) {
  uint32_t m = 1u << (bit - 1);
  collision_mask = on ? (collision_mask | m) : (collision_mask & ~m);
}

std::vector<Placed> CollisionObject::placed_shapes() const {
  std::vector<Placed> out;
  placed_shapes(out);
  return out;
}

void CollisionObject::placed_shapes(std::vector<Placed>& out) const {
  out.clear();
  for (CollisionShape* s : shapes_)
    if (!s->disabled) out.push_back(s->placed());
}

bool CollisionObject::has_enabled_shape() const {
  return std::any_of(shapes_.begin(), shapes_.end(), [](CollisionShape* s) { return !s->disabled; });
}

void CollisionObject::_add_shape(CollisionShape* s) {
  if (std::find(shapes_.begin(), shapes_.end(), s) == shapes_.end()) shapes_.push_back(s);
  if (world_) world_->_mark_dirty(this);
}

void CollisionObject::_remove_shape(CollisionShape* s) {
  shapes_.erase(std::remove(shapes_.begin(), shapes_.end(), s), shapes_.end());
  if (world_) world_->_mark_dirty(this);
}

}  // namespace vz
