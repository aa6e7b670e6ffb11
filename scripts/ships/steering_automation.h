#pragma once
// What the ship asks of an onboard system that can fly it (the autopilot):
// whether it steers right now. While it does, the pilot's keys take the
// controls back only when pressed.
namespace game {

class SteeringAutomation {
 public:
  virtual ~SteeringAutomation() = default;
  virtual bool is_steering_ship() const = 0;
};

}  // namespace game
