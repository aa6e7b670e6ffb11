#pragma once
// An on-screen button for touch screens. It reacts to touches before the
// other controls, any finger may press it, and with passby_press a finger
// that slides onto it presses it too. While pressed it holds its input
// action down.
#include "engine/ui/control.h"

namespace vz {

class TouchScreenButton : public Control {
 public:
  explicit TouchScreenButton(std::string name = "TouchScreenButton") : Control(std::move(name)) {
    mouse_filter = MouseFilter::IGNORE;
    set_process_input(true);
  }
  std::string action;
  bool passby_press = false;
  Color color{1.0f, 1.0f, 1.0f, 0.35f};
  Color pressed_color{1.0f, 1.0f, 1.0f, 0.7f};
  std::string text;
  bool is_pressed() const { return finger_ >= 0; }
  Signal<> pressed;
  Signal<> released;

  void _input(InputEvent& e) override;
  void _exit_tree() override;
  void _draw_self(Canvas& canvas) override;

 private:
  void press(int finger);
  void release();
  int finger_ = -1;
};

}  // namespace vz
