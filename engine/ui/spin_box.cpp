/*
 * Couples a range value to a child text field. Enter, leaving the field, the wheel and the up and
 * down keys feed the value; _show_value then writes it back, so the field ends up with the clamped
 * and snapped number. edit_ is a raw pointer to the child handed over to add_child.
 */
#include "engine/ui/spin_box.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/string_util.h"
#include "engine/input/input_event.h"
#include "engine/ui/line_edit.h"

namespace vz {

SpinBox::SpinBox(std::string name) : Range(std::move(name)) {
  auto edit = std::make_unique<LineEdit>("LineEdit");
  edit->full_rect = true;
  edit->max_length = 24;
  edit_ = add_child(std::move(edit));
  edit_->text_submitted.connect(this, [this](const std::string&) { apply_text(); });
  edit_->focus_exited.connect(this, [this] { apply_text(); });
  edit_->gui_input.connect(this, [this](InputEvent& e) {
    using T = InputEvent::Type;
    const double s = step > 0.0 ? step : (max_value - min_value) / 20.0;
    int dir = 0;
    if (e.type == T::MOUSE_BUTTON && e.pressed && e.button == MouseButton::WHEEL_UP) dir = 1;
    if (e.type == T::MOUSE_BUTTON && e.pressed && e.button == MouseButton::WHEEL_DOWN) dir = -1;
    if (e.type == T::KEY && e.pressed && e.keycode == keys::UP) dir = 1;
    if (e.type == T::KEY && e.pressed && e.keycode == keys::DOWN) dir = -1;
    if (dir == 0) return;
    set_value(get_value() + dir * s);
    // Needed here because _process leaves the text alone while the field has focus.
    _show_value();
    edit_->accept_event();
  });
  _show_value();
}

glm::vec2 SpinBox::_get_minimum_size() const { return edit_->get_combined_minimum_size(); }

void SpinBox::apply_text() {
  const std::string text = str::trim(edit_->get_text());
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must parse: "12abc" stops at "a", and "inf" parses but is not finite, so both
  // leave the value unchanged.
  if (!text.empty() && end && *end == '\0' && std::isfinite(v)) set_value(v);
  _show_value();
}

void SpinBox::_show_value() {
  const double v = get_value();
  // A continuous whole value such as 1234567 is printed in full, where {:g} would give
  // 1.23457e+06.
  const std::string text =
      step >= 1.0 || (step == 0.0 && v == std::floor(v)) ? fmt::format("{:.0f}", v) : fmt::format("{:g}", v);
  if (edit_->get_text() != text) edit_->set_text(text);
  edit_->font_size = font_size;
}

// Values set by code show once the pilot is not typing.
void SpinBox::_process(double) {
  if (!edit_->has_focus()) _show_value();
}

}  // namespace vz
