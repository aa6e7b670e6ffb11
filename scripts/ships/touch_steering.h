#pragma once
// A steering source beside the keys: the on-screen touch sticks. The local
// ship's input step polls the first node of TOUCH_STEERING_GROUP and takes
// its values where they are not zero.
namespace game {

inline constexpr const char* TOUCH_STEERING_GROUP = "touch_steering";

class TouchSteering {
 public:
  virtual ~TouchSteering() = default;
  virtual float get_thrust() const = 0;          // 0 to 1
  virtual float get_rotation_input() const = 0;  // -1 to 1
};

}  // namespace game
