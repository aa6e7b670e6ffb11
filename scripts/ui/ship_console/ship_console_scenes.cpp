#include "scripts/ui/ship_console/ship_console_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/ui/ship_console/flight_panels.h"
#include "scripts/ui/ship_console/ship_console.h"

namespace game {

std::unique_ptr<ShipConsole> make_ship_console() { return std::make_unique<ShipConsole>(); }

void register_ship_console_scenes(vz::SceneRegistry& registry) {
  // The scene is the console with its flight panels in their slots; tests
  // that fill the slots with doubles start from make_ship_console.
  registry.add("scenes/ui/ship_console", [] {
    std::unique_ptr<ShipConsole> console = make_ship_console();
    place_flight_panels(*console);
    return std::unique_ptr<vz::Node>(std::move(console));
  });
}

}  // namespace game
