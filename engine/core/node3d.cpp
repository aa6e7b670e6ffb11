#include "engine/core/node3d.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace vz {

glm::mat4 Node3D::get_transform() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::rotate(m, rotation.y, {0, 1, 0});
  m = glm::rotate(m, rotation.x, {1, 0, 0});
  m = glm::rotate(m, rotation.z, {0, 0, 1});
  return glm::scale(m, scale);
}

glm::mat4 Node3D::get_parent_global_transform() const {
  for (Node* p = get_parent(); p; p = p->get_parent())
    if (auto* n3 = dynamic_cast<Node3D*>(p)) return n3->get_global_transform();
  return glm::mat4(1.0f);
}

glm::mat4 Node3D::get_global_transform() const { return get_parent_global_transform() * get_transform(); }

glm::vec3 Node3D::get_global_position() const {
  return glm::vec3(get_parent_global_transform() * glm::vec4(position, 1.0f));
}

void Node3D::set_global_position(const glm::vec3& p) {
  glm::mat4 inv = glm::inverse(get_parent_global_transform());
  position = glm::vec3(inv * glm::vec4(p, 1.0f));
}

glm::vec3 Node3D::get_global_basis_z() const {
  return glm::normalize(glm::vec3(get_global_transform() * glm::vec4(0, 0, 1, 0)));
}

bool Node3D::is_visible_in_tree() const {
  for (const Node* n = this; n; n = n->get_parent())
    if (auto* n3 = dynamic_cast<const Node3D*>(n); n3 && !n3->visible) return false;
  return true;
}

void Node3D::look_at(const glm::vec3& target, const glm::vec3& up) {
  glm::vec3 from = get_global_position();
  glm::vec3 d = target - from;
  if (glm::length(d) < 1e-6f) return;
  d = glm::normalize(d);
  // Forward is -z: yaw about y, pitch about x.
  rotation.y = std::atan2(-d.x, -d.z);
  rotation.x = std::asin(std::clamp(d.y, -1.0f, 1.0f));
  rotation.z = 0.0f;
  (void)up;
}

}  // namespace vz
