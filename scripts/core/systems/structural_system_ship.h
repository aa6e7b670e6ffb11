#pragma once
// What the hull reads of its ship: how fast it flies.
namespace game {

class StructuralSystemShip {
 public:
  virtual ~StructuralSystemShip() = default;
  virtual float get_current_speed() const = 0;
};

}  // namespace game
