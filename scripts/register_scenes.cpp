#include "scripts/register_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/cosmic/cosmic_scenes.h"
#include "scripts/effects/effect_scenes.h"
#include "scripts/game/arena_scenes.h"
#include "scripts/main/main.h"
#include "scripts/pickups/pickup_scenes.h"
#include "scripts/projectiles/projectile_scenes.h"
#include "scripts/server/server_scenes.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/hud_scenes.h"
#include "scripts/ui/message_overlay.h"
#include "scripts/ui/ui_scenes.h"

namespace game {

void register_all_scenes(vz::SceneRegistry& registry) {
  register_main_scenes(registry);
  register_ship_scenes(registry);
  register_projectile_scenes(registry);
  register_effect_scenes(registry);
  register_pickup_scenes(registry);
  register_cosmic_scenes(registry);
  register_arena_scenes(registry);
  register_server_scenes(registry);
  register_ui_scenes(registry);
  register_ui_overlay_scenes(registry);
  register_hud_scenes(registry);
}

}  // namespace game
