#pragma once
// What the cockpit console asks of the ship it is bound to, beyond the
// onboard systems it finds among the ship's children. Every query says
// whether the ship offers it at all (an empty optional, or false from the
// `has_` query), because the console answers differently for a ship that
// lacks a feature and a ship whose feature is off. The console's real ship
// is BaseShipConsole; tests give it a double.
#include <memory>
#include <optional>
#include <string>

namespace vz {
class Node;
}

namespace game {

class BaseShip;
class ShipInitializationSystem;
struct ShipSystemsData;

class ConsoleShip {
 public:
  virtual ~ConsoleShip() = default;

  // The ship's node, whose children are the onboard systems; null once the
  // ship is gone.
  virtual vz::Node* ship_node() const = 0;
  // The full ship for panels that read more of it; null for a double.
  virtual BaseShip* base_ship() const { return nullptr; }

  // Docking and start-up; empty when the ship does not dock.
  virtual std::optional<bool> is_ship_docked() const { return std::nullopt; }
  virtual ShipInitializationSystem* init_system() const { return nullptr; }
  virtual std::shared_ptr<ShipSystemsData> ship_systems_data() const { return nullptr; }
  // Whether the ship accepted the request; empty when it cannot undock.
  virtual std::optional<bool> request_undock() { return std::nullopt; }

  // Engine speed for the tachometer; empty when the ship reports none.
  virtual std::optional<float> get_engine_rpm() const { return std::nullopt; }
  virtual float get_max_engine_rpm() const { return 0.0f; }

  // The console warp.
  virtual bool has_warp_drive() const { return false; }
  virtual std::optional<std::string> get_warp_status() const { return std::nullopt; }
  virtual bool is_warp_ready() const { return false; }
  virtual void engage_warp() {}
  virtual bool has_warp_abort() const { return false; }
  virtual void abort_warp() {}

  // The shield: its state after the toggle; empty when there is none.
  virtual std::optional<bool> toggle_shield() { return std::nullopt; }
};

}  // namespace game
