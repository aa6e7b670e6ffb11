#pragma once
// A trigger volume: reports bodies and areas that enter and leave it, and
// answers who is inside. Updated at the end of every physics tick; a fast
// mover that crosses the area within one tick still counts as entering.
#include <vector>

#include "engine/core/signal.h"
#include "engine/physics/collision_object.h"

namespace vz {

class Area : public CollisionObject {
 public:
  explicit Area(std::string name = "Area") : CollisionObject(std::move(name), Type::AREA) {}

  bool monitoring = true;   // reports what its mask sees
  bool monitorable = true;  // other areas see it

  Signal<Node*> body_entered;
  Signal<Node*> body_exited;
  Signal<Node*> area_entered;
  Signal<Node*> area_exited;

  std::vector<CollisionObject*> get_overlapping_bodies() const;
  std::vector<CollisionObject*> get_overlapping_areas() const;
  bool overlaps_body(const Node* body) const;
  bool overlaps_area(const Node* area) const;
  bool has_overlapping_bodies() const { return !get_overlapping_bodies().empty(); }

  // Internal: the world's update and removal.
  void _apply_overlaps(const std::vector<NodeRef<CollisionObject>>& bodies,
                       const std::vector<NodeRef<CollisionObject>>& areas);
  void _forget(const CollisionObject* obj);

 private:
  std::vector<NodeRef<CollisionObject>> bodies_, areas_;
};

}  // namespace vz
