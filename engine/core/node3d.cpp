/*
 * Builds local and global matrices on demand and keeps both in mutable members that const getters
 * fill. A global query first refreshes the Node3D ancestors, topmost first, and each rebuilt
 * global matrix takes a new version number, which descendants compare with the one they were built
 * on.
 */
#include "engine/core/node3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace vz {

namespace {
// Versions are unique across nodes, so a new parent never looks like the old one.
std::atomic<uint64_t> next_version{1};
}  // namespace

glm::mat4 Node3D::get_transform() const {
  // Compared bit for bit, so a changed sign of zero still rebuilds.
  const glm::vec3 from[3] = {position, rotation, scale};
  // Without local_valid_, a new node with position, rotation and scale all zero would match the
  // zeroed local_from_ and get the initial identity matrix.
  if (local_valid_ && std::memcmp(from, local_from_, sizeof from) == 0) return local_;
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::rotate(m, rotation.y, {0, 1, 0});
  m = glm::rotate(m, rotation.x, {1, 0, 0});
  m = glm::rotate(m, rotation.z, {0, 0, 1});
  local_ = glm::scale(m, scale);
  std::memcpy(local_from_, from, sizeof from);
  local_valid_ = true;
  return local_;
}

const Node3D* Node3D::parent_3d() const {
  // Plain nodes in between are stepped over, so they pass the transform of a Node3D above them
  // through unchanged.
  for (Node* p = get_parent(); p; p = p->get_parent())
    if (p->is_3d_) return static_cast<const Node3D*>(p);
  return nullptr;
}

uint64_t Node3D::refresh_global() const {
  const Node3D* parent = parent_3d();
  // Zero means no parent; real versions start at 1, so the two never match.
  const uint64_t parent_version = parent ? parent->refresh_global() : 0;
  const bool local_same = local_valid_ && std::memcmp(local_from_, &position, sizeof(glm::vec3)) == 0 &&
                          std::memcmp(local_from_ + 1, &rotation, sizeof(glm::vec3)) == 0 &&
                          std::memcmp(local_from_ + 2, &scale, sizeof(glm::vec3)) == 0;
  if (global_version_ && local_same && parent == global_parent_ && parent_version == global_parent_version_)
    return global_version_;
  global_ = (parent ? parent->global_ : glm::mat4(1.0f)) * get_transform();
  global_parent_ = parent;
  global_parent_version_ = parent_version;
  // Relaxed order is enough: the number only has to be unique.
  global_version_ = next_version.fetch_add(1, std::memory_order_relaxed);
  return global_version_;
}

uint64_t Node3D::get_global_version() const { return refresh_global(); }

glm::mat4 Node3D::get_parent_global_transform() const {
  const Node3D* parent = parent_3d();
  if (!parent) return glm::mat4(1.0f);
  parent->refresh_global();
  return parent->global_;
}

glm::mat4 Node3D::get_global_transform() const {
  refresh_global();
  return global_;
}

glm::vec3 Node3D::get_global_position() const {
  // A node's own rotation and scale do not move its origin, so the parent's matrix suffices.
  return glm::vec3(get_parent_global_transform() * glm::vec4(position, 1.0f));
}

void Node3D::set_global_position(const glm::vec3& p) {
  glm::mat4 inv = glm::inverse(get_parent_global_transform());
  position = glm::vec3(inv * glm::vec4(p, 1.0f));
}

glm::vec3 Node3D::get_global_basis_z() const {
  // With w = 0 the translation drops out; normalizing removes the scale.
  return glm::normalize(glm::vec3(get_global_transform() * glm::vec4(0, 0, 1, 0)));
}

bool Node3D::is_visible_in_tree() const {
  for (const Node* n = this; n; n = n->get_parent())
    if (n->is_3d_ && !static_cast<const Node3D*>(n)->visible) return false;
  return true;
}

void Node3D::look_at(const glm::vec3& target, const glm::vec3& up) {
  glm::vec3 from = get_global_position();
  glm::vec3 d = target - from;
  if (glm::length(d) < 1e-6f) return;
  d = glm::normalize(d);
  // Forward is -z: yaw about y, pitch about x.
  rotation.y = std::atan2(-d.x, -d.z);
  // Rounding can push d.y just past 1, where asin gives NaN, hence the clamp.
  rotation.x = std::asin(std::clamp(d.y, -1.0f, 1.0f));
  rotation.z = 0.0f;
  (void)up;
}

}  // namespace vz
