#pragma once
// The play scene "scenes/game/arena" and the map scenes
// "scenes/game/arenas/arena_01" to "arena_03".
namespace vz {
class SceneRegistry;
}

namespace game {

void register_arena_scenes(vz::SceneRegistry& registry);

}  // namespace game
