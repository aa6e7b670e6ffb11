/*
 * Keeps the bodies and areas that overlap an Area and turns changes in them into enter and exit
 * signals. _apply_overlaps compares the new lists with the stored ones, stores them, then emits;
 * _forget removes an object without a signal. The lists hold NodeRefs whose get() can be null, so
 * readers filter those out.
 */
#include "engine/physics/area.h"

#include <algorithm>

namespace vz {

namespace {
std::vector<CollisionObject*> live(const std::vector<NodeRef<CollisionObject>>& v) {
  std::vector<CollisionObject*> out;
  for (auto& r : v)
    if (CollisionObject* o = r.get()) out.push_back(o);
  return out;
}
bool holds(const std::vector<NodeRef<CollisionObject>>& v, const Node* n) {
  // Without the check on n, a null query would match a reference whose node is gone.
  return n && std::any_of(v.begin(), v.end(), [&](const NodeRef<CollisionObject>& r) { return r.get() == n; });
}
}  // namespace

std::vector<CollisionObject*> Area::get_overlapping_bodies() const { return live(bodies_); }
std::vector<CollisionObject*> Area::get_overlapping_areas() const { return live(areas_); }
bool Area::overlaps_body(const Node* body) const { return holds(bodies_, body); }
bool Area::overlaps_area(const Node* area) const { return holds(areas_, area); }

void Area::_forget(const CollisionObject* obj) {
  auto drop = [&](std::vector<NodeRef<CollisionObject>>& v) {
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const NodeRef<CollisionObject>& r) { return !r.get() || r.get() == obj; }),
            v.end());
  };
  drop(bodies_);
  drop(areas_);
  if (obj == this) {
    bodies_.clear();
    areas_.clear();
  }
}

void Area::_apply_overlaps(const std::vector<NodeRef<CollisionObject>>& bodies,
                           const std::vector<NodeRef<CollisionObject>>& areas) {
  auto diff = [](const std::vector<NodeRef<CollisionObject>>& from, const std::vector<NodeRef<CollisionObject>>& to) {
    std::vector<NodeRef<CollisionObject>> out;
    for (auto& r : from)
      if (r.get() && !holds(to, r.get())) out.push_back(r);
    return out;
  };
  // Most areas (shots in flight) touch nothing, before or after.
  if (bodies.empty() && areas.empty() && bodies_.empty() && areas_.empty()) return;
  // The differences need the old lists, so they come before the assignment. With A, B stored and
  // B, C passed in, A has left and C came.
  auto left_b = diff(bodies_, bodies), came_b = diff(bodies, bodies_);
  auto left_a = diff(areas_, areas), came_a = diff(areas, areas_);
  // Stored before the signals, so a handler that queries this area sees the new overlaps.
  bodies_ = bodies;
  areas_ = areas;
  if (left_b.empty() && left_a.empty() && came_b.empty() && came_a.empty()) return;
  // Turns null if a handler frees this area; the check before each emit then keeps the loops off
  // its members.
  auto self = ref<Area>();
  // A handler may free or move anything, this area included.
  for (auto& r : left_b)
    if (self && r.get()) body_exited.emit(static_cast<Node*>(r.get()));
  for (auto& r : left_a)
    if (self && r.get()) area_exited.emit(static_cast<Node*>(r.get()));
  for (auto& r : came_b)
    if (self && r.get()) body_entered.emit(static_cast<Node*>(r.get()));
  for (auto& r : came_a)
    if (self && r.get()) area_entered.emit(static_cast<Node*>(r.get()));
}

}  // namespace vz
