/*
 * Turns mouse and key events into presses and draws the result. `_gui_input` tracks the held
 * button in `held_` and ends in press(), which handles toggling and signals. get_draw_mode()
 * condenses the state into one mode, from which both the style box and the font colour are chosen.
 */
#include "engine/ui/button.h"

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

namespace {
StyleBox make_style(Color bg, Color border) {
  StyleBox s;
  s.bg_color = bg;
  s.border_color = border;
  s.border_width = 1.0f;
  s.corner_radius = 3.0f;
  s.content_margin = 6.0f;
  return s;
}
// The statics are built once and outlive every button, so style_for can return references to them.
const StyleBox& default_style(Button::DrawMode m) {
  static const StyleBox normal = make_style({0.16f, 0.18f, 0.24f, 1.0f}, {0.35f, 0.4f, 0.5f, 1.0f});
  static const StyleBox hover = make_style({0.22f, 0.25f, 0.33f, 1.0f}, {0.5f, 0.6f, 0.75f, 1.0f});
  static const StyleBox pressed = make_style({0.1f, 0.12f, 0.17f, 1.0f}, {0.6f, 0.75f, 1.0f, 1.0f});
  static const StyleBox disabled = make_style({0.12f, 0.12f, 0.14f, 0.8f}, {0.25f, 0.25f, 0.28f, 1.0f});
  switch (m) {
    case Button::DrawMode::HOVER: return hover;
    case Button::DrawMode::PRESSED: return pressed;
    case Button::DrawMode::DISABLED: return disabled;
    default: return normal;
  }
}
}  // namespace

Button::Button(std::string name, std::string t) : Control(std::move(name)), text(std::move(t)) {
  focus_mode = FocusMode::ALL;
}

// Setting the current value again emits nothing, so a `toggled` handler that writes the same state
// back does not loop.
void Button::set_pressed(bool on, bool emit) {
  if (button_pressed == on) return;
  button_pressed = on;
  if (emit) toggled.emit(on);
}

// In toggle mode `toggled` fires before `pressed`, so `pressed` handlers already read the new
// `button_pressed`.
void Button::press() {
  if (disabled) return;
  if (toggle_mode) set_pressed(!button_pressed);
  pressed.emit();
}

// The order sets the priority: disabled hides everything else, and a held or toggled-on button
// looks pressed even under the mouse.
Button::DrawMode Button::get_draw_mode() const {
  if (disabled) return DrawMode::DISABLED;
  if (held_ || (toggle_mode && button_pressed)) return DrawMode::PRESSED;
  if (is_hovered()) return DrawMode::HOVER;
  return DrawMode::NORMAL;
}

Color Button::get_font_color() const {
  switch (get_draw_mode()) {
    case DrawMode::DISABLED: return get_theme_color("font_disabled_color", Color(0.5f, 0.5f, 0.5f, 1.0f));
    case DrawMode::HOVER: return get_theme_color("font_hover_color", get_theme_color("font_color", Color(1.0f)));
    case DrawMode::PRESSED: return get_theme_color("font_pressed_color", get_theme_color("font_color", Color(1.0f)));
    default: return get_theme_color("font_color", Color(0.92f, 0.92f, 0.92f, 1.0f));
  }
}

const StyleBox& Button::style_for(DrawMode mode) const {
  // Indexed by DrawMode, so the names must stay in the enum's order.
  static const char* names[] = {"normal", "hover", "pressed", "disabled"};
  if (const StyleBox* s = get_theme_stylebox(names[static_cast<int>(mode)])) return *s;
  // A "normal" override also serves hover and pressed when they have none. Disabled skips it and
  // takes the built-in look, so it stays distinguishable.
  if (mode != DrawMode::NORMAL)
    if (const StyleBox* s = get_theme_stylebox("normal"); s && mode != DrawMode::DISABLED) return *s;
  return default_style(mode);
}

glm::vec2 Button::_get_minimum_size() const {
  // Empty text is measured as a space, which keeps the height of a text line.
  glm::vec2 t = measure_text(text.empty() ? std::string(" ") : text, get_font_size());
  return t + glm::vec2(2.0f * style_for(DrawMode::NORMAL).content_margin);
}

void Button::_gui_input(InputEvent& e) {
  if (e.type == InputEvent::Type::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
    // Accepted before the disabled check, so a disabled button still swallows left clicks.
    accept_event();
    if (disabled) return;
    if (e.pressed) {
      held_ = true;
      button_down.emit();
    } else if (held_) {
      held_ = false;
      button_up.emit();
      glm::vec2 sz = get_rect_size();
      if (e.position.x >= 0 && e.position.y >= 0 && e.position.x < sz.x && e.position.y < sz.y) press();
    }
    return;
  }
  // Echoes are ignored, so holding Enter does not press repeatedly.
  if (e.type == InputEvent::Type::KEY && e.pressed && !e.echo &&
      (e.keycode == keys::ENTER || e.keycode == keys::KP_ENTER || e.keycode == keys::SPACE)) {
    accept_event();
    press();
  }
}

void Button::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  const StyleBox& st = style_for(get_draw_mode());
  // A flat button shows its box only while hovered, pressed or disabled.
  if (!flat || get_draw_mode() != DrawMode::NORMAL) canvas.draw_style_box(st, {0.0f, 0.0f}, sz);
  // Keyboard users see where Enter goes.
  if (has_focus() && !disabled)
    canvas.draw_rect({1.0f, 1.0f}, sz - glm::vec2(2.0f), Color(0.45f, 0.65f, 1.0f, 1.0f), false, 2.0f);
  if (text.empty()) return;
  glm::vec2 t = canvas.get_string_size(text, get_font_size());
  float x = st.content_margin;
  if (alignment == Align::CENTER) x = (sz.x - t.x) * 0.5f;
  if (alignment == Align::RIGHT) x = sz.x - t.x - st.content_margin;
  canvas.draw_string({x, (sz.y - t.y) * 0.5f}, text, get_font_size(), get_font_color());
}

}  // namespace vz
