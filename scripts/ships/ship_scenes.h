#pragma once
// The ship scenes "scenes/ships/<name>", one per catalogue type.
#include <string>

namespace vz {
class SceneRegistry;
}

namespace game {

void register_ship_scenes(vz::SceneRegistry& registry);
// The scene path of a ship type id; ids without a type give the training ship.
std::string ship_scene_path(int ship_id);

}  // namespace game
