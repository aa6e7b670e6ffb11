/*
 * Declares the call that registers the pickup scenes by name.
 */
#pragma once
namespace vz {
class SceneRegistry;
}

namespace game {

// "scenes/pickups/prize".
void register_pickup_scenes(vz::SceneRegistry& registry);

}  // namespace game
