#pragma once
// A node with a 3D transform relative to its parent.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"

namespace vz {

class Node3D : public Node {
 public:
  explicit Node3D(std::string name = "Node3D") : Node(std::move(name)) { is_3d_ = true; }

  // Local transform: translation, rotation (Euler radians, applied Y, X, Z),
  // and scale.
  glm::vec3 position{0.0f};
  glm::vec3 rotation{0.0f};
  glm::vec3 scale{1.0f};
  bool visible = true;

  glm::mat4 get_transform() const;
  glm::mat4 get_global_transform() const;
  glm::vec3 get_global_position() const;
  void set_global_position(const glm::vec3& p);
  // Local axis directions in world space.
  glm::vec3 get_global_basis_z() const;
  bool is_visible_in_tree() const;
  void look_at(const glm::vec3& target, const glm::vec3& up = {0.0f, 1.0f, 0.0f});

  // Parent's global transform, identity when no Node3D ancestor.
  glm::mat4 get_parent_global_transform() const;
  // Changes whenever the global transform does (cache key for derived data).
  uint64_t get_global_version() const;

 private:
  const Node3D* parent_3d() const;
  // Rebuilds what changed on the way up; returns the global version.
  uint64_t refresh_global() const;

  // Transforms are asked for many times per physics tick while they rarely
  // change: the local matrix is kept with the position, rotation and scale it
  // came from, the global one with the parent version it was built on.
  // What the check for a change reads sits beside the fields it compares,
  // ahead of the matrices, so an unchanged node costs few cache lines.
  mutable glm::vec3 local_from_[3]{};
  mutable bool local_valid_ = false;
  mutable const Node3D* global_parent_ = nullptr;
  mutable uint64_t global_parent_version_ = 0;
  mutable uint64_t global_version_ = 0;  // 0: not built yet
  mutable glm::mat4 local_{1.0f};
  mutable glm::mat4 global_{1.0f};
};

}  // namespace vz
