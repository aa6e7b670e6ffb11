/*
 * Forwards console requests to the ship, looking up the weak handle afresh in each call and
 * keeping no ship state of its own. With the ship gone, optional and pointer results come back
 * empty, is_warp_ready gives false, the maximum engine speed is zero, and the warp commands do
 * nothing.
 */
#include "scripts/ui/ship_console/base_ship_console.h"

#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/ships/base_ship.h"

namespace game {

BaseShipConsole::BaseShipConsole(BaseShip* ship) : ship_(ship) {}

vz::Node* BaseShipConsole::ship_node() const { return ship_.get(); }

// An empty result means there is no ship; false means a live ship that is not docked. Callers must
// keep the two apart.
std::optional<bool> BaseShipConsole::is_ship_docked() const {
  if (BaseShip* s = ship_.get()) return s->is_ship_docked();
  return std::nullopt;
}

ShipInitializationSystem* BaseShipConsole::init_system() const {
  BaseShip* s = ship_.get();
  return s ? s->init_system.get() : nullptr;
}

std::shared_ptr<ShipSystemsData> BaseShipConsole::ship_systems_data() const {
  BaseShip* s = ship_.get();
  return s ? s->ship_systems_data : nullptr;
}

std::optional<bool> BaseShipConsole::request_undock() {
  if (BaseShip* s = ship_.get()) return s->request_undock();
  return std::nullopt;
}

std::optional<float> BaseShipConsole::get_engine_rpm() const {
  if (BaseShip* s = ship_.get()) return s->get_engine_rpm();
  return std::nullopt;
}

// Zero stands for a missing ship, so test the value before dividing by it.
float BaseShipConsole::get_max_engine_rpm() const {
  BaseShip* s = ship_.get();
  return s ? s->get_max_engine_rpm() : 0.0f;
}

std::optional<std::string> BaseShipConsole::get_warp_status() const {
  if (BaseShip* s = ship_.get()) return s->get_warp_status();
  return std::nullopt;
}

bool BaseShipConsole::is_warp_ready() const {
  BaseShip* s = ship_.get();
  return s && s->is_warp_ready();
}

void BaseShipConsole::engage_warp() {
  if (BaseShip* s = ship_.get()) s->engage_warp();
}

void BaseShipConsole::abort_warp() {
  if (BaseShip* s = ship_.get()) s->abort_warp();
}

std::optional<bool> BaseShipConsole::toggle_shield() {
  if (BaseShip* s = ship_.get()) return s->toggle_shield();
  return std::nullopt;
}

}  // namespace game
