#pragma once
// A node with a 3D transform relative to its parent.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"

namespace vz {

class Node3D : public Node {
 public:
  explicit Node3D(std::string name = "Node3D") : Node(std::move(name)) {}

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
};

}  // namespace vz
