#pragma once
// Multi-touch as the game sees it: each finger on the screen gets the lowest
// free finger index while it is down, and its contacts become SCREEN_TOUCH
// (down and up) and SCREEN_DRAG events queued on Input. A window backend
// feeds it the platform's contacts by the platform's own contact ids; tests
// feed it synthetic contacts the same way, so both take one path.
#include <array>
#include <cstdint>

#include <glm/glm.hpp>

namespace vz {

class Input;

class TouchTracker {
 public:
  static constexpr int MAX_FINGERS = 10;

  explicit TouchTracker(Input& input) : input_(input) {}

  // A contact landed; false when every finger slot is taken (it is ignored).
  bool touch_down(std::int64_t contact_id, glm::vec2 position);
  void touch_move(std::int64_t contact_id, glm::vec2 position);
  void touch_up(std::int64_t contact_id, glm::vec2 position);
  // Lifts every finger (the window lost focus, the platform cancelled).
  void cancel_all();

  int fingers_down() const;
  // The finger index of a contact, -1 when it is not down.
  int finger_of(std::int64_t contact_id) const;

 private:
  struct Finger {
    bool down = false;
    std::int64_t contact = 0;
    glm::vec2 position{0.0f};
  };
  void emit_touch(int index, glm::vec2 position, bool pressed);

  Input& input_;
  std::array<Finger, MAX_FINGERS> fingers_{};
};

}  // namespace vz
