/*
 * Edits one line of UTF-8 text with a caret, from key and character events to drawing. The caret
 * counts characters while the string is indexed by bytes, so edits go through byte_at() to find
 * where a character begins. Typed text arrives as CHAR events and passes through
 * insert_text_at_caret(), which enforces the length limit; KEY events cover deletion, movement and
 * submission.
 */
#include "engine/ui/line_edit.h"

#include <algorithm>

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

namespace {
// Encodes one code point in one to four bytes: 0xE9 becomes C3 A9. Values from 0x110000 up give an
// empty string, which insertion then ignores.
std::string utf8(unsigned int cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}
int count_chars(const std::string& s) {
  int n = 0;
  // Counts every byte except continuation bytes, which gives the number of code points.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) { focus_mode = FocusMode::ALL; }

int LineEdit::length() const { return count_chars(text_); }

// Turns a caret column into a byte offset. In a text of one-byte, two-byte and one-byte
// characters, column 2 is byte 3. A column at or past the end gives the byte length, so it works
// as an insertion point or an end bound.
std::size_t LineEdit::byte_at(int column) const {
  int n = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;
    if (n == column) return i;
    ++n;
  }
  return text_.size();
}

// Replacing the text from code puts the caret at the end and does not emit text_changed, unlike
// edits by the user.
void LineEdit::set_text(const std::string& t) {
  text_ = t;
  caret_ = length();
  queue_redraw();
}

void LineEdit::set_caret_column(int c) { caret_ = std::clamp(c, 0, length()); }

std::string LineEdit::get_display_text() const {
  if (!secret) return text_;
  std::string out;
  // One mask string per character, not per byte, so the masked text matches what the caret counts.
  for (int i = 0; i < length(); ++i) out += secret_character;
  return out;
}

void LineEdit::insert_text_at_caret(const std::string& t) {
  if (!editable || t.empty()) return;
  std::string add = t;
  if (max_length > 0) {
    // The limit is in characters. With a limit of 5 and 3 present, room is 2, and an insertion
    // keeps only its first two characters, however many bytes they take.
    int room = max_length - length();
    if (room <= 0) return;
    // Cut at a character boundary.
    int n = 0;
    std::size_t cut = add.size();
    for (std::size_t i = 0; i < add.size(); ++i) {
      if ((static_cast<unsigned char>(add[i]) & 0xC0) == 0x80) continue;
      if (n == room) {
        cut = i;
        break;
      }
      ++n;
    }
    add.resize(cut);
  }
  // The offset must be taken from the old text and caret; only then does the caret advance past
  // what was inserted.
  text_.insert(byte_at(caret_), add);
  caret_ += count_chars(add);
  text_changed.emit(text_);
  queue_redraw();
}

void LineEdit::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  if (e.type == T::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
    accept_event();
    return;
  }
  if (e.type == T::CHAR) {
    // Control codes and DEL insert nothing, but the event is still consumed.
    if (e.codepoint >= 32 && e.codepoint != 127) insert_text_at_caret(utf8(e.codepoint));
    accept_event();
    return;
  }
  if (e.type != T::KEY || !e.pressed) return;
  switch (e.keycode) {
    case keys::ENTER:
    case keys::KP_ENTER:
      accept_event();
      text_submitted.emit(text_);
      return;
    case keys::BACKSPACE:
      if (editable && caret_ > 0) {
        // These are the byte bounds of the character before the caret, so a multi-byte character
        // is removed whole.
        std::size_t a = byte_at(caret_ - 1), b = byte_at(caret_);
        text_.erase(a, b - a);
        --caret_;
        text_changed.emit(text_);
      }
      break;
    case keys::DELETE:
      if (editable && caret_ < length()) {
        // Removes the character after the caret, so the caret column stays as it is.
        std::size_t a = byte_at(caret_), b = byte_at(caret_ + 1);
        text_.erase(a, b - a);
        text_changed.emit(text_);
      }
      break;
    case keys::LEFT: caret_ = std::max(0, caret_ - 1); break;
    case keys::RIGHT: caret_ = std::min(length(), caret_ + 1); break;
    case keys::HOME: caret_ = 0; break;
    case keys::END: caret_ = length(); break;
    default:
      // Printable keys arrive again as CHAR events; other keys pass on.
      if (e.keycode >= 32 && e.keycode < 256) accept_event();
      return;
  }
  accept_event();
  queue_redraw();
}

glm::vec2 LineEdit::_get_minimum_size() const {
  return {64.0f, measure_text("Ag", get_theme_font_size("font_size", font_size)).y + 10.0f};
}

void LineEdit::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  StyleBox st;
  st.bg_color = {0.07f, 0.08f, 0.11f, 1.0f};
  st.border_width = 1.0f;
  st.corner_radius = 3.0f;
  st.border_color = has_focus() ? Color(0.45f, 0.65f, 1.0f, 1.0f) : Color(0.3f, 0.33f, 0.4f, 1.0f);
  const StyleBox* over = get_theme_stylebox(has_focus() ? "focus" : "normal");
  canvas.draw_style_box(over ? *over : st, {0.0f, 0.0f}, sz);
  const int fs = get_theme_font_size("font_size", font_size);
  std::string shown = get_display_text();
  // The placeholder stands in for empty text here too, so the vertical centring and caret height
  // follow the string that is shown.
  glm::vec2 ts = canvas.get_string_size(shown.empty() ? placeholder_text : shown, fs);
  float y = (sz.y - ts.y) * 0.5f;
  canvas.push_clip({2.0f, 0.0f}, {sz.x - 4.0f, sz.y});
  if (shown.empty() && !placeholder_text.empty())
    canvas.draw_string({6.0f, y}, placeholder_text, fs, get_theme_color("font_placeholder_color",
                                                                        Color(0.6f, 0.6f, 0.6f, 0.6f)));
  else
    canvas.draw_string({6.0f, y}, shown, fs, get_theme_color("font_color", Color(0.95f, 0.95f, 0.95f, 1.0f)));
  if (has_focus()) {
    // The caret's x comes from measuring the text before it. For a secret field that prefix is
    // built from mask characters, since the real letters may have other widths.
    std::string before = secret ? std::string() : text_.substr(0, byte_at(caret_));
    if (secret)
      for (int i = 0; i < caret_; ++i) before += secret_character;
    float cx = 6.0f + canvas.get_string_size(before, fs).x;
    canvas.draw_line({cx, y}, {cx, y + ts.y}, Color(0.9f, 0.9f, 1.0f, 1.0f), 1.0f);
  }
  canvas.pop_clip();
}

}  // namespace vz
