// Feeds arbitrary text to the ship-script tokeniser, parser and interpreter:
// a fresh ship with its autopilot in a small world (an enemy, a planet, a
// station) runs the script's one-shot commands and a few frames of events.
// Nothing may crash, hang or leave a non-finite control or position.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_interpreter.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace {

struct World {
  vz::SceneTree tree;
  World() {
    tree.os().quiet = true;
    auto enemy = std::make_unique<game::BaseShip>("Enemy");
    enemy->team = 2;
    enemy->position = {150.0f, 0.0f, -100.0f};
    tree.get_root()->add_child(std::move(enemy));
    auto planet = std::make_unique<vz::Node3D>("Planet");
    planet->position = {-600.0f, 0.0f, 300.0f};
    planet->add_to_group("planets");
    tree.get_root()->add_child(std::move(planet));
    auto station = std::make_unique<vz::Node3D>("Station");
    station->position = {400.0f, 0.0f, 400.0f};
    station->add_to_group("stations");
    tree.get_root()->add_child(std::move(station));
  }
};

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  static game::BaseShip* ship = nullptr;
  static game::AutopilotSystem* autopilot = nullptr;
  vz::SceneTree& tree = world->tree;
  if (!ship) {
    auto owned = std::make_unique<game::BaseShip>("Fuzzed");
    owned->team = 1;
    owned->add_child(std::make_unique<game::AutopilotSystem>());
    ship = tree.get_root()->add_child(std::move(owned));
    autopilot = ship->find_child_as<game::AutopilotSystem>(game::AutopilotSystem::NODE_NAME, false);
    autopilot->initialize(ship);
  }
  // Each input starts from the same ship, flying at the origin.
  autopilot->disengage();
  autopilot->clear_waypoint();
  autopilot->clear_route();
  autopilot->set_target(nullptr);
  ship->respawn({0.0f, 0.0f, 0.0f});
  ship->is_docked = false;
  ship->is_initialized = true;
  ship->input_thrust = ship->input_rotation = 0.0f;
  ship->set_current_target(nullptr);

  game::ShipScriptInterpreter interpreter;
  interpreter.set_ship(ship);
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  (void)game::ShipScriptInterpreter::parse(game::ShipScriptInterpreter::tokenize(source));
  interpreter.execute_script(source);
  // Two event passes around one frame of the world (the autopilot and the
  // flight model act on what the script set).
  interpreter.process_events(1.0 / 60.0);
  tree.step(1.0 / 60.0);
  interpreter.process_events(1.0 / 60.0);
  if (interpreter.operations_this_frame > interpreter.execution_budget) std::abort();
  if (!std::isfinite(ship->input_thrust) || !std::isfinite(ship->input_rotation) ||
      !finite(ship->get_global_position()) || (ship->physics && !finite(ship->physics->velocity)))
    std::abort();
  return 0;
}
