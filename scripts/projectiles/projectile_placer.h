#pragma once
// Places a fired weapon's projectile in the arena: its scene by the weapon
// word, its position, direction and owner, and the level and team the
// owner's ship holds now.
#include <string>

#include <glm/glm.hpp>

namespace vz {
class Node;
}

namespace game {

class BaseShip;

// The placed projectile, or null for an unknown word, a missing scene or
// arena, or a position or needed direction that is zero or not finite.
vz::Node* place_projectile(vz::Node* arena_root, const std::string& type, const glm::vec3& position,
                           const glm::vec3& direction, int owner_id);

// The ship of `owner_id`: through the root "GameManager" when it keeps the
// players, else among the ships in the tree. Null when there is none.
BaseShip* find_owner_ship(const vz::Node* in_tree, int owner_id);

}  // namespace game
