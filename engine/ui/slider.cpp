/*
 * Maps mouse, wheel and key input to the range's value and draws track, fill and knob from its
 * ratio. A left press sets the value at once and starts a drag, motion counts only until the
 * release, and changes pass through Range's clamping and snapping. Horizontal sliders grow
 * rightwards, vertical ones upwards.
 */
#include "engine/ui/slider.h"

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

void Slider::set_from_position(glm::vec2 local) {
  glm::vec2 sz = get_rect_size();
  // Local y grows downward, hence the flip. The floor of 1 avoids dividing by a zero size, and
  // set_as_ratio pins positions beyond the track to its ends.
  double r = vertical ? 1.0 - local.y / std::max(1.0f, sz.y) : local.x / std::max(1.0f, sz.x);
  set_as_ratio(r);
}

void Slider::_gui_input(InputEvent& e) {
  if (!editable) return;
  using T = InputEvent::Type;
  if (e.type == T::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
    dragging_ = e.pressed;
    if (e.pressed) set_from_position(e.position);
    accept_event();
  } else if (e.type == T::MOUSE_MOTION && dragging_) {
    set_from_position(e.position);
    accept_event();
  } else if (e.type == T::MOUSE_BUTTON && e.pressed &&
             (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN)) {
    // A continuous slider moves by a twentieth of its span: a range of 0 to 1 steps by 0.05.
    double s = step > 0.0 ? step : (max_value - min_value) / 20.0;
    set_value(get_value() + (e.button == MouseButton::WHEEL_UP ? s : -s));
    accept_event();
  } else if (e.type == T::KEY && e.pressed) {
    double s = step > 0.0 ? step : (max_value - min_value) / 20.0;
    int up = vertical ? keys::UP : keys::RIGHT, down = vertical ? keys::DOWN : keys::LEFT;
    if (e.keycode == up) set_value(get_value() + s), accept_event();
    if (e.keycode == down) set_value(get_value() - s), accept_event();
  }
}

void Slider::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  float r = static_cast<float>(get_as_ratio());
  Color track = get_theme_color("track_color", Color(0.2f, 0.22f, 0.28f, 1.0f));
  Color fill = get_theme_color("fill_color", Color(0.35f, 0.6f, 0.95f, 1.0f));
  Color grab = is_hovered() || dragging_ ? Color(1.0f) : Color(0.85f, 0.88f, 0.95f, 1.0f);
  if (!vertical) {
    float cy = sz.y * 0.5f;
    canvas.draw_rect({0.0f, cy - 2.0f}, {sz.x, 4.0f}, track, true, 1.0f, 2.0f);
    canvas.draw_rect({0.0f, cy - 2.0f}, {sz.x * r, 4.0f}, fill, true, 1.0f, 2.0f);
    canvas.draw_circle({sz.x * r, cy}, std::min(8.0f, sz.y * 0.5f), grab);
  } else {
    float cx = sz.x * 0.5f;
    canvas.draw_rect({cx - 2.0f, 0.0f}, {4.0f, sz.y}, track, true, 1.0f, 2.0f);
    // At height 100 and ratio 0.25 the fill starts at 75 and is 25 tall.
    canvas.draw_rect({cx - 2.0f, sz.y * (1.0f - r)}, {4.0f, sz.y * r}, fill, true, 1.0f, 2.0f);
    canvas.draw_circle({cx, sz.y * (1.0f - r)}, std::min(8.0f, sz.x * 0.5f), grab);
  }
}

}  // namespace vz
