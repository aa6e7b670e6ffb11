#pragma once
// A view that is bound to the local ship once (the cockpit console, the
// docked launch prompt). The arena finds it by this interface and skips the
// step when a scene does not offer it.
namespace game {

class BaseShip;

class ShipInitializable {
 public:
  virtual ~ShipInitializable() = default;
  virtual void initialize(BaseShip* ship) = 0;
};

}  // namespace game
