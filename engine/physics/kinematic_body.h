#pragma once
// A body moved by code: move_and_collide stops at the first contact (swept,
// so fast bodies never pass through thin walls); move_and_slide moves by
// `velocity` for one physics tick and slides along what it meets, keeping a
// report of every contact.
#include <optional>
#include <vector>

#include "engine/physics/collision_object.h"

namespace vz {

struct KinematicCollision {
  NodeRef<CollisionObject> collider;
  glm::vec3 normal{0.0f};    // from the collider toward this body
  glm::vec3 position{0.0f};  // contact point
  glm::vec3 travel{0.0f};
  glm::vec3 remainder{0.0f};
  CollisionObject* get_collider() const { return collider.get(); }
};

class KinematicBody : public CollisionObject {
 public:
  explicit KinematicBody(std::string name = "KinematicBody") : CollisionObject(std::move(name), Type::KINEMATIC) {}

  glm::vec3 velocity{0.0f};
  int max_slides = 4;
  float safe_margin = 0.001f;

  // Moves by `motion` until the first contact. With test_only the body
  // stays where it is.
  std::optional<KinematicCollision> move_and_collide(const glm::vec3& motion, bool test_only = false);
  // One tick of `velocity` with sliding; true when anything was touched.
  bool move_and_slide();
  bool move_and_slide(double delta);

  int get_slide_collision_count() const { return static_cast<int>(slides_.size()); }
  const KinematicCollision& get_slide_collision(int i) const { return slides_.at(i); }
  std::optional<KinematicCollision> get_last_slide_collision() const;

  void add_collision_exception_with(CollisionObject* other);
  void remove_collision_exception_with(CollisionObject* other);

 private:
  std::vector<KinematicCollision> slides_;
  std::vector<NodeRef<CollisionObject>> exceptions_;
};

}  // namespace vz
