/*
 * Registers one factory per scene key; the star and the asteroid are default-constructed, the
 * black hole comes from its own build_scene, and each lambda hands over a fresh vz::Node.
 */
#include "scripts/cosmic/cosmic_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/cosmic/asteroid.h"
#include "scripts/cosmic/black_hole.h"
#include "scripts/cosmic/star.h"

namespace game {

void register_cosmic_scenes(vz::SceneRegistry& registry) {
  registry.add(Star::SCENE, [] { return std::unique_ptr<vz::Node>(std::make_unique<Star>()); });
  registry.add(Asteroid::SCENE, [] { return std::unique_ptr<vz::Node>(std::make_unique<Asteroid>()); });
  registry.add(BlackHole::SCENE, [] { return std::unique_ptr<vz::Node>(BlackHole::build_scene()); });
}

}  // namespace game
