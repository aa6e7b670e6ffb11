/*
 * Turns raw touch events into a button press that belongs to one finger. finger_ holds that
 * finger's index, or -1 when the button is up, and other fingers are ignored until it is released.
 * press() and release() keep the input action and the signals in step with it.
 */
#include "engine/ui/touch_screen_button.h"

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

void TouchScreenButton::press(int finger) {
  finger_ = finger;
  if (!action.empty() && get_tree()) get_tree()->input().action_press(action);
  pressed.emit();
}

void TouchScreenButton::release() {
  if (finger_ < 0) return;
  // Cleared before the signal, so handlers see the button up and a nested release() returns at
  // once.
  finger_ = -1;
  if (!action.empty() && get_tree()) get_tree()->input().action_release(action);
  released.emit();
}

void TouchScreenButton::_input(InputEvent& e) {
  using T = InputEvent::Type;
  if (e.type != T::SCREEN_TOUCH && e.type != T::SCREEN_DRAG) return;
  if (!is_visible_in_tree()) {
    release();
    return;
  }
  const bool inside = has_point(e.position);
  if (e.type == T::SCREEN_TOUCH) {
    if (e.pressed && inside && finger_ < 0) {
      press(e.index);
      e.handled = true;
    } else if (!e.pressed && e.index == finger_) {
      // The position is not checked: the pressing finger's lift ends the press wherever it
      // happens.
      release();
      e.handled = true;
    }
    return;
  }
  // A drag: the pressing finger leaving lets go; another may slide on.
  if (e.index == finger_ && !inside) {
    release();
  } else if (finger_ < 0 && passby_press && inside) {
    press(e.index);
    e.handled = true;
  }
}

// Leaving the tree while pressed would otherwise leave the action held down.
void TouchScreenButton::_exit_tree() { release(); }

void TouchScreenButton::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  float r = std::min(sz.x, sz.y) * 0.5f;
  canvas.draw_circle(sz * 0.5f, r, is_pressed() ? pressed_color : color);
  if (!text.empty()) {
    glm::vec2 ts = canvas.get_string_size(text, 16);
    canvas.draw_string((sz - ts) * 0.5f, text, 16, Color(1.0f));
  }
}

}  // namespace vz
