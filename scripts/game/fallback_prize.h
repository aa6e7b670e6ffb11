#pragma once
// The arena's own prize when no prize scene exists: a spinning green box
// that gives the first ship to touch it a weighted random kind, then goes.
#include <string>

#include "engine/physics/area.h"

namespace game {

class FallbackPrize : public vz::Area {
 public:
  static constexpr uint32_t PRIZE_LAYER = 8;
  static constexpr uint32_t SHIP_MASK = 1;
  static constexpr int PRIZE_VALUE = 200;

  explicit FallbackPrize(std::string name = "FallbackPrize");

  // The kind of a roll in [0, 100) by the weight table.
  static std::string kind_for_roll(int roll);

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _on_body_entered(vz::Node* body);
  bool built_ = false;
  bool taken_ = false;
};

}  // namespace game
