#pragma once
namespace vz {
class SceneRegistry;
}

namespace game {

// "scenes/projectiles/<word>" for the seven weapon words.
void register_projectile_scenes(vz::SceneRegistry& registry);

}  // namespace game
