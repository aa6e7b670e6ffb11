/*
 * Moves a body by sweeping its shapes through the PhysicsWorld and stopping at the first contact.
 * move_and_slide repeats move_and_collide, turning what is left of the motion along each surface
 * met, and keeps the contacts in slides_ until its next call. After a swept move _mark_dirty
 * refreshes the grid, so later queries in the same tick find the body in its new place.
 */
#include "engine/physics/kinematic_body.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/physics/physics_world.h"

namespace vz {

void KinematicBody::add_collision_exception_with(CollisionObject* other) {
  if (other) exceptions_.emplace_back(other);
}

void KinematicBody::remove_collision_exception_with(CollisionObject* other) {
  // Null references are swept out too, and an object added twice is removed entirely.
  exceptions_.erase(std::remove_if(exceptions_.begin(), exceptions_.end(),
                                   [&](const NodeRef<CollisionObject>& r) { return !r.get() || r.get() == other; }),
                    exceptions_.end());
}

std::optional<KinematicCollision> KinematicBody::move_and_collide(const glm::vec3& motion, bool test_only) {
  PhysicsWorld* world = get_world();
  auto shapes = placed_shapes();
  if (!world || shapes.empty() || collision_mask == 0) {
    if (!test_only) set_global_position(get_global_position() + motion);
    return std::nullopt;
  }
  QueryFilter f;
  f.mask = collision_mask;
  f.exclude.push_back(this);
  for (auto& r : exceptions_)
    if (r.get()) f.exclude.push_back(r.get());
  MotionResult m = world->cast_motion(shapes, motion, f);
  if (!m.hit) {
    if (!test_only) {
      set_global_position(get_global_position() + motion);
      world->_mark_dirty(this);
    }
    return std::nullopt;
  }
  KinematicCollision c;
  c.collider = m.collider;
  // Normalizing a zero vector would give NaN and spread it into the position below.
  c.normal = glm::length(m.normal) > 1e-9f ? glm::normalize(m.normal) : glm::vec3(0.0f);
  c.position = m.position;
  // With a motion 10 long and safe_fraction 0.3, travel is 3 and remainder 7.
  c.travel = motion * m.safe_fraction;
  c.remainder = motion - c.travel;
  if (!test_only) {
    // The push of safe_margin off the surface is not counted in c.travel.
    set_global_position(get_global_position() + c.travel + c.normal * safe_margin);
    world->_mark_dirty(this);
  }
  return c;
}

bool KinematicBody::move_and_slide() {
  SceneTree* t = get_tree();
  return move_and_slide(t ? t->get_physics_step() : 1.0 / 60.0);
}

bool KinematicBody::move_and_slide(double delta) {
  slides_.clear();
  glm::vec3 motion = velocity * static_cast<float>(delta);
  // Motion still left after max_slides contacts is dropped.
  for (int i = 0; i < max_slides && glm::length(motion) > 1e-6f; ++i) {
    auto c = move_and_collide(motion);
    if (!c) break;
    slides_.push_back(*c);
    // Keep only the part of the motion and velocity along the surface.
    glm::vec3 n = c->normal;
    // A remainder of (3, -4, 0) on a floor with normal (0, 1, 0) becomes (3, 0, 0).
    motion = c->remainder - n * glm::dot(c->remainder, n);
    if (glm::dot(velocity, n) < 0.0f) velocity -= n * glm::dot(velocity, n);
  }
  return !slides_.empty();
}

std::optional<KinematicCollision> KinematicBody::get_last_slide_collision() const {
  if (slides_.empty()) return std::nullopt;
  return slides_.back();
}

}  // namespace vz
