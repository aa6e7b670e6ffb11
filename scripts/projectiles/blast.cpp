/*
 * Resizes the sphere of a named sub-area and, when a charge goes off, asks the physics world which
 * live ships a sphere of the given radius meets, taking only the collision mask from the sub-area.
 */
#include "scripts/projectiles/blast.h"

#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "scripts/ships/base_ship.h"

namespace game {

void set_blast_radius(vz::Node* owner, const std::string& area_name, float radius) {
  auto* area = dynamic_cast<vz::Area*>(owner->find_child(area_name, false));
  if (!area) return;
  for (vz::Node* c : area->get_children())
    if (auto* s = dynamic_cast<vz::CollisionShape*>(c)) s->shape = vz::Shape::sphere(radius);
}

std::vector<vz::NodeRef<BaseShip>> ships_in_blast(vz::CollisionObject* owner, const std::string& area_name,
                                                  float radius) {
  std::vector<vz::NodeRef<BaseShip>> out;
  vz::PhysicsWorld* world = owner->get_world();
  // Written as a negation so that a NaN radius, like zero or a negative one, yields no ships.
  if (!world || !(radius > 0.0f)) return out;
  // Ships are the fallback when the sub-area is absent or its mask is 0.
  uint32_t mask = BaseShip::SHIP_LAYER;
  if (auto* area = dynamic_cast<vz::Area*>(owner->find_child(area_name, false)); area && area->collision_mask)
    mask = area->collision_mask;
  vz::QueryFilter filter;
  filter.mask = mask;
  for (vz::CollisionObject* o : world->intersect_sphere(owner->get_global_position(), radius, filter))
    if (auto* ship = dynamic_cast<BaseShip*>(o); ship && ship->is_alive) out.emplace_back(ship);
  return out;
}

}  // namespace game
