#pragma once
namespace vz {
class SceneRegistry;
}

namespace game {

// "scenes/effects/bullet_hit", ".../explosion" and ".../warp_tunnel".
void register_effect_scenes(vz::SceneRegistry& registry);

}  // namespace game
