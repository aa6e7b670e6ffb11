/*
 * Maps platform contact ids to a fixed table of finger slots and queues an event on Input for each
 * accepted change. The slot number is the finger index the game sees, so a slot stays with its
 * contact until touch_up or cancel_all frees it.
 */
#include "engine/input/touch_tracker.h"

#include "engine/input/input.h"
#include "engine/input/input_event.h"

namespace vz {

int TouchTracker::finger_of(std::int64_t contact_id) const {
  // A freed slot keeps its old contact id, so `down` has to be tested as well.
  for (int i = 0; i < MAX_FINGERS; ++i)
    if (fingers_[i].down && fingers_[i].contact == contact_id) return i;
  return -1;
}

int TouchTracker::fingers_down() const {
  int n = 0;
  for (const Finger& f : fingers_) n += f.down ? 1 : 0;
  return n;
}

void TouchTracker::emit_touch(int index, glm::vec2 position, bool pressed) {
  InputEvent e;
  e.type = InputEvent::Type::SCREEN_TOUCH;
  e.index = index;
  e.position = position;
  e.pressed = pressed;
  input_.push_event(e);
}

bool TouchTracker::touch_down(std::int64_t contact_id, glm::vec2 position) {
  // A repeated down for a contact already held is a platform glitch: treat
  // it as a move rather than a second finger.
  if (finger_of(contact_id) >= 0) {
    touch_move(contact_id, position);
    return true;
  }
  // Contacts 70 and 71 take slots 0 and 1. After 70 lifts, the next contact takes 0 while 71 keeps
  // 1.
  for (int i = 0; i < MAX_FINGERS; ++i) {
    if (fingers_[i].down) continue;
    fingers_[i] = {true, contact_id, position};
    emit_touch(i, position, true);
    return true;
  }
  return false;
}

void TouchTracker::touch_move(std::int64_t contact_id, glm::vec2 position) {
  int i = finger_of(contact_id);
  if (i < 0) return;
  InputEvent e;
  e.type = InputEvent::Type::SCREEN_DRAG;
  e.index = i;
  e.position = position;
  // Must be computed before the stored position is overwritten, or it would always be zero.
  e.relative = position - fingers_[i].position;
  fingers_[i].position = position;
  input_.push_event(e);
}

void TouchTracker::touch_up(std::int64_t contact_id, glm::vec2 position) {
  int i = finger_of(contact_id);
  if (i < 0) return;
  fingers_[i].down = false;
  emit_touch(i, position, false);
}

void TouchTracker::cancel_all() {
  for (int i = 0; i < MAX_FINGERS; ++i) {
    if (!fingers_[i].down) continue;
    fingers_[i].down = false;
    // No new position comes with a cancel, so the last known one is reported.
    emit_touch(i, fingers_[i].position, false);
  }
}

}  // namespace vz
