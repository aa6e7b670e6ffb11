#pragma once
// Registers the in-flight interface scenes: "scenes/game/hud",
// "scenes/ui/docked_startup_ui" and "scenes/ui/touch_controls".
namespace vz {
class SceneRegistry;
}

namespace game {

void register_hud_scenes(vz::SceneRegistry& registry);

}  // namespace game
