/*
 * Registers a factory for prizes and one for flags, each making a new object whenever its scene is
 * instantiated.
 */
#include "scripts/pickups/pickup_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/pickups/flag.h"
#include "scripts/pickups/prize.h"

namespace game {

void register_pickup_scenes(vz::SceneRegistry& registry) {
  registry.add(Prize::SCENE, [] { return std::make_unique<Prize>(); });
  registry.add(Flag::SCENE, [] { return std::make_unique<Flag>(); });
}

}  // namespace game
