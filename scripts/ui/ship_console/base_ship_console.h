#pragma once
// The console's view of a real BaseShip: every feature offered, read and
// called on the ship through a weak handle, so a ship freed under the
// console reads as gone.
#include "engine/core/node.h"
#include "scripts/ui/ship_console/console_ship.h"

namespace game {

class BaseShipConsole : public ConsoleShip {
 public:
  explicit BaseShipConsole(BaseShip* ship);

  vz::Node* ship_node() const override;
  BaseShip* base_ship() const override { return ship_.get(); }
  std::optional<bool> is_ship_docked() const override;
  ShipInitializationSystem* init_system() const override;
  std::shared_ptr<ShipSystemsData> ship_systems_data() const override;
  std::optional<bool> request_undock() override;
  std::optional<float> get_engine_rpm() const override;
  float get_max_engine_rpm() const override;
  bool has_warp_drive() const override { return ship_.get() != nullptr; }
  std::optional<std::string> get_warp_status() const override;
  bool is_warp_ready() const override;
  void engage_warp() override;
  bool has_warp_abort() const override { return ship_.get() != nullptr; }
  void abort_warp() override;
  std::optional<bool> toggle_shield() override;

 private:
  vz::NodeRef<BaseShip> ship_;
};

}  // namespace game
