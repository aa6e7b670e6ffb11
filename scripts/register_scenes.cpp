#include "scripts/register_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/main/main.h"

namespace game {

void register_all_scenes(vz::SceneRegistry& registry) { register_main_scenes(registry); }

}  // namespace game
