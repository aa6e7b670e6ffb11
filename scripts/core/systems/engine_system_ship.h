#pragma once
// What the engine system reads of its ship: whether the pilot is thrusting.
namespace game {

class EngineSystemShip {
 public:
  virtual ~EngineSystemShip() = default;
  // True while the thrust command's magnitude exceeds 0.1.
  virtual bool is_thrusting() const = 0;
};

}  // namespace game
