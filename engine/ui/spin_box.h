#pragma once
// A number field: a value of a Range shown in a one-line field. Typing a
// number and pressing Enter (or leaving the field) sets it, clamped and
// snapped; text that is not a number puts the old value back. The mouse
// wheel and the up and down keys step it.
#include "engine/ui/range.h"

namespace vz {

class LineEdit;

class SpinBox : public Range {
 public:
  explicit SpinBox(std::string name = "SpinBox");
  int font_size = 14;
  LineEdit* get_line_edit() const { return edit_; }
  // Reads the field's text as the pilot typed it.
  void apply_text();

  glm::vec2 _get_minimum_size() const override;

 protected:
  void _process(double delta) override;

 private:
  void _show_value();
  LineEdit* edit_ = nullptr;
};

}  // namespace vz
