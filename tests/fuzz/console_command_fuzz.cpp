// Feeds arbitrary text to the cockpit console's command language: each line
// of the input is one typed command, run against a ship with its engines,
// hull, alerts, autopilot and script manager, with a frame of the world
// between lines. Nothing may crash, hang, answer with an empty reply, or
// leave a non-finite or far-flung waypoint, route point or position.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/ship_console/base_ship_console.h"
#include "scripts/ui/ship_console/console_commands.h"

namespace {

bool sane(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
         std::abs(v.x) <= game::ConsoleCommands::MAX_COORDINATE && std::abs(v.z) <= game::ConsoleCommands::MAX_COORDINATE;
}

template <class T>
T* attach(game::BaseShip* ship, const char* name) {
  if (auto* t = ship->find_child_as<T>(name, false)) return t;
  auto made = std::make_unique<T>();
  made->set_name(name);
  return ship->add_child(std::move(made));
}

struct World {
  vz::SceneTree tree;
  game::BaseShip* ship = nullptr;
  std::unique_ptr<game::BaseShipConsole> view;
  game::ConsoleTargets targets;
  World() {
    // Saved scripts go to a folder of this run's own.
    std::string dir = (std::filesystem::temp_directory_path() / "vz_console_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data())) setenv("VIRIVEZIR_USER_DIR", dir.c_str(), 1);
    tree.os().quiet = true;
    ship = tree.get_root()->add_child(std::make_unique<game::BaseShip>("Ship"));
    targets.engine_system = attach<game::EngineSystem>(ship, "EngineSystem");
    if (targets.engine_system->get_all_engines().empty()) targets.engine_system->initialize_engines(3, ship);
    targets.structural_system = attach<game::StructuralSystem>(ship, "StructuralSystem");
    targets.structural_system->initialize(ship);
    targets.alert_system = attach<game::AlertSystem>(ship, "AlertSystem");
    targets.alert_system->initialize(ship);
    targets.autopilot_system = attach<game::AutopilotSystem>(ship, "AutopilotSystem");
    targets.autopilot_system->initialize(ship);
    targets.script_manager = attach<game::ShipScriptManager>(ship, "ShipScriptManager");
    targets.script_manager->initialize(ship);
    view = std::make_unique<game::BaseShipConsole>(ship);
    targets.ship = view.get();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  game::ConsoleTargets& t = world->targets;
  game::BaseShip* ship = world->ship;
  // Each input starts from the same flying ship with one live alert.
  t.script_manager->stop_script();
  t.autopilot_system->disengage();
  t.autopilot_system->clear_waypoint();
  t.autopilot_system->clear_route();
  t.engine_system->restart_all();
  t.alert_system->clear_all_alerts();
  t.alert_system->trigger_alert(game::AlertSystem::ENGINE_OVERHEAT, "hot");
  ship->respawn({0.0f, 0.0f, 0.0f});
  ship->is_docked = false;
  ship->is_initialized = true;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int lines = 0; lines < 16 && !input.empty(); ++lines) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const std::string reply = game::ConsoleCommands::execute(t, line);
    if (reply.empty()) std::abort();
    world->tree.step(1.0 / 60.0);
    if (t.autopilot_system->has_waypoint() && !sane(t.autopilot_system->get_waypoint())) std::abort();
    for (const glm::vec3& p : t.autopilot_system->get_route_waypoints())
      if (!sane(p)) std::abort();
    const glm::vec3 at = ship->get_global_position();
    if (!std::isfinite(at.x) || !std::isfinite(at.z)) std::abort();
  }
  return 0;
}
