/*
 * Runs a modal question on a full-size control that dims what is behind it and draws a centred
 * box. popup_centered() shows and places it, `_process` keeps it placed, and a button or Escape
 * hides it and emits `confirmed` or `canceled`. The label and buttons are child controls, while
 * the box and title are drawn here.
 */
#include "engine/ui/confirmation_dialog.h"

#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"

namespace vz {

ConfirmationDialog::ConfirmationDialog(std::string name) : Panel(std::move(name)) {
  visible = false;
  // The dialog covers the window so clicks outside the box stop here.
  full_rect = true;
  style.bg_color = {0.11f, 0.12f, 0.16f, 0.98f};
  style.border_color = {0.4f, 0.5f, 0.7f, 1.0f};
  style.border_width = 1.0f;
  style.corner_radius = 6.0f;
  label_ = add_child(std::make_unique<Label>("Label"));
  label_->autowrap = true;
  ok_ = add_child(std::make_unique<Button>("OkButton", "OK"));
  cancel_ = add_child(std::make_unique<Button>("CancelButton", "Cancel"));
  // Hiding comes before the signal, so a handler may call popup_centered() again and the dialog
  // stays open.
  ok_->pressed.connect(this, [this] {
    hide();
    confirmed.emit();
  });
  cancel_->pressed.connect(this, [this] {
    hide();
    canceled.emit();
  });
}

void ConfirmationDialog::set_ok_button_text(const std::string& t) { ok_->text = t; }
void ConfirmationDialog::set_cancel_button_text(const std::string& t) { cancel_->text = t; }

// With the default 360 x 160 box in 1280 x 720, the origin is (460, 280), OK sits at (522, 392)
// and Cancel at (648, 392), 16 pixels apart.
void ConfirmationDialog::place() {
  glm::vec2 box = get_rect_size();
  glm::vec2 origin = glm::floor((box - dialog_size) * 0.5f);
  label_->text = dialog_text;
  // A title pushes the message down from 16 to 44 to clear the title line.
  label_->position = origin + glm::vec2(16.0f, title.empty() ? 16.0f : 44.0f);
  label_->size = {dialog_size.x - 32.0f, dialog_size.y - 100.0f};
  glm::vec2 bs(110.0f, 34.0f);
  float by = origin.y + dialog_size.y - bs.y - 14.0f;
  ok_->position = {origin.x + dialog_size.x * 0.5f - bs.x - 8.0f, by};
  cancel_->position = {origin.x + dialog_size.x * 0.5f + 8.0f, by};
  ok_->size = cancel_->size = bs;
}

void ConfirmationDialog::popup_centered() {
  visible = true;
  place();
  ok_->grab_focus();
}

void ConfirmationDialog::hide() { visible = false; }

void ConfirmationDialog::_process(double) {
  // Repeated while shown, so window resizes and changes to the text, title or dialog size take
  // effect.
  if (visible) place();
}

void ConfirmationDialog::_gui_input(InputEvent& e) {
  if (e.type == InputEvent::Type::KEY && e.pressed && e.keycode == keys::ESCAPE) {
    hide();
    canceled.emit();
  }
  // Everything that arrives is accepted, which keeps input from the controls behind.
  accept_event();
}

void ConfirmationDialog::_draw_self(Canvas& canvas) {
  glm::vec2 box = get_rect_size();
  canvas.draw_rect({0.0f, 0.0f}, box, Color(0.0f, 0.0f, 0.0f, 0.45f));
  // Must match the origin in place(), or the box parts from its label and buttons.
  glm::vec2 origin = glm::floor((box - dialog_size) * 0.5f);
  canvas.draw_style_box(get_style(), origin, dialog_size);
  if (!title.empty()) canvas.draw_string(origin + glm::vec2(16.0f, 12.0f), title, 18, Color(0.85f, 0.9f, 1.0f, 1.0f));
}

}  // namespace vz
