#pragma once
// The trigger props of the tutorial's lessons: checkpoint rings and prize
// boxes that the pilot's ship flies into, and target dummies that any shot
// passes through. Each builds its look in code, reports the first meeting
// through `reached` and then frees itself; it does nothing to what met it.
// The target marker has no trigger: make_target_marker builds it.
#include <memory>

#include "engine/core/signal.h"
#include "engine/physics/area.h"

namespace vz {
class Node3D;
}

namespace game {

class BaseShip;

class TrainingProp : public vz::Area {
 public:
  enum class Kind { CHECKPOINT, TARGET_DUMMY, PRIZE_BOX };

  // Our ships are some 35 units long and 100 across the wings: the props
  // are sized to read beside them and to be flown into or hit by them.
  static constexpr float PROP_SCALE = 3.0f;
  static constexpr float RING_INNER = 15.0f * PROP_SCALE, RING_OUTER = 20.0f * PROP_SCALE;
  static constexpr float CHECKPOINT_RADIUS = RING_OUTER;
  static constexpr float DUMMY_SIZE = 10.0f * PROP_SCALE;
  static constexpr float PRIZE_BOX_SIZE = 8.0f * PROP_SCALE;
  static constexpr float MARKER_RADIUS = 5.0f * PROP_SCALE;
  static constexpr double DUMMY_TURN_TIME = 3.0;
  static constexpr double PRIZE_BOX_TURN_TIME = 2.0;

  // `pilot`: the only ship that counts for rings and prize boxes.
  TrainingProp(Kind kind, BaseShip* pilot);

  Kind get_kind() const { return kind_; }
  bool is_spent() const { return spent_; }

  vz::Signal<> reached;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _build();
  void _meet();
  Kind kind_;
  vz::NodeRef<BaseShip> pilot_;
  bool spent_ = false;
};

// A glowing yellow sphere the rotation lesson asks the pilot to face.
std::unique_ptr<vz::Node3D> make_target_marker();

}  // namespace game
