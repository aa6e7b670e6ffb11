#pragma once
// The model a ship-selection preview shows: only the ship type's look, never
// a live ship (nothing in it flies, collides, thinks or makes a sound).
#include <memory>

namespace vz {
class Node3D;
}

namespace game {

// The preview model of a ship type id, centred on its origin with the bow
// toward -z; null for a type without one (the training ship).
std::unique_ptr<vz::Node3D> build_ship_preview(int ship_id);

}  // namespace game
