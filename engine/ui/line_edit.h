#pragma once
// A one-line text field. Typing (CHAR events) goes in at the caret while it
// has focus; Enter emits text_submitted. In secret mode the text is kept as
// typed and only the display is masked.
#include "engine/ui/control.h"

namespace vz {

class LineEdit : public Control {
 public:
  explicit LineEdit(std::string name = "LineEdit");
  std::string placeholder_text;
  bool secret = false;
  std::string secret_character = "*";
  bool editable = true;
  int max_length = 0;  // in characters; 0: unlimited
  int font_size = 16;

  const std::string& get_text() const { return text_; }
  void set_text(const std::string& t);
  void clear() { set_text({}); }
  // What is drawn: the text, or one mask character per character in secret mode.
  std::string get_display_text() const;
  int get_caret_column() const { return caret_; }
  void set_caret_column(int c);
  // Inserts at the caret as if typed.
  void insert_text_at_caret(const std::string& t);

  Signal<const std::string&> text_changed;
  Signal<const std::string&> text_submitted;

  glm::vec2 _get_minimum_size() const override;
  void _gui_input(InputEvent& e) override;
  void _draw_self(Canvas& canvas) override;

 private:
  int length() const;
  std::size_t byte_at(int column) const;
  std::string text_;
  int caret_ = 0;
};

}  // namespace vz
