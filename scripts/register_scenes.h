#pragma once
namespace vz {
class SceneRegistry;
}

namespace game {

// Registers every scene of the game under its path.
void register_all_scenes(vz::SceneRegistry& registry);

}  // namespace game
