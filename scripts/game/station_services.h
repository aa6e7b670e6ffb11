#pragma once
// What a ship asks of a docking station.
namespace game {

class BaseShip;

class StationServices {
 public:
  virtual ~StationServices() = default;
  // Parks the ship in the first free slot; false, nothing changed, when full.
  virtual bool dock_ship(BaseShip* ship) = 0;
  virtual void undock_ship(BaseShip* ship) = 0;
};

}  // namespace game
