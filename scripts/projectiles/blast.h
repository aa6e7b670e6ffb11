#pragma once
// The blast sphere of bombs and mines: a trigger sub-area whose sphere is
// read when the charge goes off, so it needs no tick-by-tick tracking.
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace vz {
class CollisionObject;
}

namespace game {

class BaseShip;

// Sets the sphere of the named sub-area to `radius` (skipped when absent).
void set_blast_radius(vz::Node* owner, const std::string& area_name, float radius);
// The live ships whose colliders meet the blast sphere of `radius` around
// `owner`, by weak handle (a hit may free ships on the way).
std::vector<vz::NodeRef<BaseShip>> ships_in_blast(vz::CollisionObject* owner, const std::string& area_name,
                                                  float radius);

}  // namespace game
