#pragma once
// Registers the cockpit console scene "scenes/ui/ship_console".
#include <memory>

namespace vz {
class SceneRegistry;
}

namespace game {

class ShipConsole;

// The console with its flight panels in their slots.
std::unique_ptr<ShipConsole> make_ship_console();
void register_ship_console_scenes(vz::SceneRegistry& registry);

}  // namespace game
