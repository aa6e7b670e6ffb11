#pragma once
namespace vz {
class SceneRegistry;
}

namespace game {

// The star, asteroid and black hole scenes the arena places.
void register_cosmic_scenes(vz::SceneRegistry& registry);

}  // namespace game
