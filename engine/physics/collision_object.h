#pragma once
// Base of bodies and areas: collision layers and masks, and the shape
// children. It registers with the tree's PhysicsWorld while in the tree.
//
// An object A sees an object B when A's mask shares a bit with B's layer.
#include <cstdint>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/physics/shape.h"

namespace vz {

class CollisionShape;
class PhysicsWorld;

class CollisionObject : public Node3D {
 public:
  enum class Type { STATIC, KINEMATIC, AREA };
  CollisionObject(std::string name, Type type);
  ~CollisionObject() override;

  Type get_object_type() const { return type_; }
  uint32_t collision_layer = 1;
  uint32_t collision_mask = 1;
  bool get_collision_layer_value(int bit) const { return collision_layer & (1u << (bit - 1)); }
  void set_collision_layer_value(int bit, bool on);
  void set_collision_mask_value(int bit, bool on);

  const std::vector<CollisionShape*>& get_shapes() const { return shapes_; }
  // The enabled shapes in world placement.
  std::vector<Placed> placed_shapes() const;
  void placed_shapes(std::vector<Placed>& out) const;  // into `out`, reusing its storage
  bool has_enabled_shape() const;

  PhysicsWorld* get_world() const { return world_; }

  // Internal: kept by CollisionShape and PhysicsWorld.
  void _add_shape(CollisionShape* s);
  void _remove_shape(CollisionShape* s);
  int _world_index = -1;

 private:
  Type type_;
  std::vector<CollisionShape*> shapes_;
  PhysicsWorld* world_ = nullptr;
};

}  // namespace vz
