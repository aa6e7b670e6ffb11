#pragma once
// A modal box with a title, a message and OK / Cancel buttons. While it is
// shown it takes every click (clicks outside it do nothing).
#include "engine/ui/panel.h"

namespace vz {

class Button;
class Label;

class ConfirmationDialog : public Panel {
 public:
  explicit ConfirmationDialog(std::string name = "ConfirmationDialog");
  std::string title;
  std::string dialog_text;
  glm::vec2 dialog_size{360.0f, 160.0f};

  Button* get_ok_button() const { return ok_; }
  Button* get_cancel_button() const { return cancel_; }
  Label* get_label() const { return label_; }
  void set_ok_button_text(const std::string& t);
  void set_cancel_button_text(const std::string& t);

  void popup_centered();
  void hide();

  Signal<> confirmed;
  Signal<> canceled;

  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;
  void _process(double delta) override;

 private:
  void place();
  Button* ok_;
  Button* cancel_;
  Label* label_;
};

}  // namespace vz
