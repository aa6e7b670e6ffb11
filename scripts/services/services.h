#pragma once
// The global services, created at the root of a tree in their start order,
// before the first scene.
namespace vz {
class SceneTree;
}

namespace game {

// Adds every global service to the tree's root.
void add_global_services(vz::SceneTree& tree);

}  // namespace game
