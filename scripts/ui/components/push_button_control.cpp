#include "scripts/ui/components/push_button_control.h"

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/components/component_look.h"

namespace game {

namespace {

using component_look::box;
using component_look::darken;
using component_look::lighten;

// The lamp inside the button face: lets the pointer through to the button.
class ButtonLamp : public vz::Control {
 public:
  ButtonLamp() : vz::Control("Lamp") { mouse_filter = MouseFilter::IGNORE; }
  vz::Color color = PushButtonControl::LAMP_OFF;
  void _draw_self(vz::Canvas& canvas) override {
    canvas.draw_rect({0, 0}, get_rect_size(), color, true, 1.0f, 4.0f);
    canvas.draw_rect({2, 2}, {get_rect_size().x - 4.0f, get_rect_size().y * 0.3f}, vz::Color(1, 1, 1, 0.12f), true,
                     1.0f, 3.0f);
  }
};

}  // namespace

PushButtonControl::PushButtonControl(std::string name) : vz::Control(std::move(name)) {}

glm::vec2 PushButtonControl::_get_minimum_size() const {
  return {button_size + 20.0f, button_size + (show_label ? 35.0f : 15.0f)};
}

void PushButtonControl::_ready() {
  custom_minimum_size = _get_minimum_size();
  if (size.x < custom_minimum_size.x || size.y < custom_minimum_size.y) size = custom_minimum_size;
  build();
  apply_state();
}

void PushButtonControl::build() {
  const float s = button_size;
  const float c = 4.0f;
  auto bezel = std::make_unique<vz::Panel>("Bezel");
  bezel->position = {c, 5.0f};
  bezel->size = {s + 2 * BEZEL_PADDING, s + 2 * BEZEL_PADDING};
  bezel->mouse_filter = MouseFilter::IGNORE;
  bezel->add_theme_stylebox_override("panel", box({0.15f, 0.16f, 0.18f, 1.0f}, {0.1f, 0.1f, 0.12f, 1.0f}, 3.0f, 8.0f));
  add_child(std::move(bezel));

  // Pointer down is the press, so the button's down and up are used.
  auto button = std::make_unique<vz::Button>("Button");
  button->focus_mode = FocusMode::NONE;
  button->position = {c + BEZEL_PADDING, 5.0f + BEZEL_PADDING};
  button->size = {s, s};
  button->add_theme_stylebox_override("pressed", box(darken(button_color, 0.1f), darken(button_color, 0.2f), 2, 6));
  button->button_down.connect(this, [this] { pointer_down(); });
  button->button_up.connect(this, [this] { pointer_up(); });
  button_ = add_child(std::move(button));
  set_face(button_color);

  auto lamp = std::make_unique<ButtonLamp>();
  lamp->position = {c + 16.0f, 21.0f};
  lamp->size = {s - 20.0f, s - 20.0f};
  lamp_ = add_child(std::move(lamp));

  if (show_label) {
    auto caption = std::make_unique<vz::Label>("Caption", button_label);
    caption->position = {0.0f, s + 22.0f};
    caption->size = {s + 20.0f, 14.0f};
    caption->font_size = 11;
    caption->font_color = {0.7f, 0.7f, 0.7f, 1.0f};
    caption->horizontal_alignment = vz::Label::Align::CENTER;
    caption_ = add_child(std::move(caption));
  }
}

void PushButtonControl::pointer_down() {
  if (state_ == DISABLED) return;
  is_pressed = true;
  pressed.emit();
  if (!momentary) set_state(state_ == ACTIVE ? OFF : ACTIVE);
}

void PushButtonControl::pointer_up() {
  if (state_ == DISABLED) return;
  if (momentary && is_pressed) {
    is_pressed = false;
    released.emit();
  }
}

void PushButtonControl::set_state(ButtonState new_state) {
  const bool was_disabled = state_ == DISABLED;
  state_ = new_state;
  // Blinking restarts lit.
  blink_timer = 0.0;
  blink_on = true;
  apply_state();
  if (was_disabled && state_ != DISABLED) modulate.a = 1.0f;
}

void PushButtonControl::set_enabled(bool enabled) {
  if (enabled) {
    if (state_ == DISABLED) set_state(OFF);
    modulate.a = 1.0f;
    if (button_) button_->disabled = false;
  } else {
    set_state(DISABLED);
    if (button_) button_->disabled = true;
  }
}

void PushButtonControl::set_label(const std::string& text) {
  button_label = text;
  if (caption_) caption_->text = text;
}

void PushButtonControl::apply_state() {
  switch (state_) {
    case OFF: set_lamp(LAMP_OFF); set_face(button_color); break;
    case STANDBY: set_lamp(LAMP_STANDBY); set_face(button_color); break;
    case ACTIVE: set_lamp(lit_color); set_face(lighten(button_color, 0.1f)); break;
    case WARNING: set_lamp(LAMP_WARNING); set_face(button_color); break;
    case FAULT: set_lamp(LAMP_FAULT); set_face(button_color); break;
    case DISABLED:
      set_lamp(LAMP_DISABLED);
      set_face(darken(button_color, 0.4f));
      modulate.a = 0.5f;
      break;
  }
}

void PushButtonControl::_process(double delta) {
  if (state_ != WARNING && state_ != FAULT) return;
  const double half = state_ == WARNING ? WARNING_HALF_PERIOD : FAULT_HALF_PERIOD;
  blink_timer += delta;
  if (blink_timer < half) return;
  blink_timer = 0.0;
  blink_on = !blink_on;
  set_lamp(blink_on ? (state_ == WARNING ? LAMP_WARNING : LAMP_FAULT) : LAMP_BLINK_DARK);
}

void PushButtonControl::set_face(vz::Color face) {
  face_color_ = face;
  if (!button_) return;
  button_->add_theme_stylebox_override("normal", box(face, darken(face, 0.2f), 2.0f, 6.0f));
  button_->add_theme_stylebox_override("hover", box(lighten(face, 0.15f), darken(face, 0.2f), 2.0f, 6.0f));
  button_->add_theme_stylebox_override("disabled", box(face, darken(face, 0.2f), 2.0f, 6.0f));
}

void PushButtonControl::set_lamp(vz::Color c) {
  lamp_color_ = c;
  if (auto* lamp = dynamic_cast<ButtonLamp*>(lamp_)) lamp->color = c;
}

}  // namespace game
