#include "scripts/ui/ship_console/ship_console_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/ui/ship_console/ship_console.h"

namespace game {

std::unique_ptr<ShipConsole> make_ship_console() {
  auto console = std::make_unique<ShipConsole>();
  // The flight panels go into the columns here, each named after its slot
  // in ShipConsole::PANEL_SLOTS (engine and hull left, weapons, warp and
  // autopilot right, the command line in the centre).
  return console;
}

void register_ship_console_scenes(vz::SceneRegistry& registry) {
  registry.add("scenes/ui/ship_console", [] { return std::unique_ptr<vz::Node>(make_ship_console()); });
}

}  // namespace game
