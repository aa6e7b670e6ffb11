#pragma once
// Text with colour tags: [color=red]...[/color] (named colours or #rrggbb /
// #rrggbbaa), [b]...[/b], and [lb]/[rb] for literal brackets. Unknown tags are
// shown as typed. Text from outside (chat lines, names) goes through
// escape() first so it cannot open tags.
#include "engine/ui/control.h"

namespace vz {

class RichTextLabel : public Control {
 public:
  explicit RichTextLabel(std::string name = "RichTextLabel") : Control(std::move(name)) { clip_contents = true; }
  bool bbcode_enabled = true;
  bool scroll_following = false;
  bool fit_content = false;
  int font_size = 16;
  Color default_color{1.0f};

  struct Span {
    std::string text;
    Color color;
    bool bold = false;
  };

  const std::string& get_text() const { return text_; }
  void set_text(const std::string& t) { text_ = t; }
  void append_text(const std::string& t) { text_ += t; }
  void add_text(const std::string& literal) { text_ += escape(literal); }
  void clear() { text_.clear(); }
  // The text without tags, as shown.
  std::string get_parsed_text() const;
  // The shown text cut into runs of one style; '\n' inside runs breaks lines.
  std::vector<Span> get_spans() const;
  int get_line_count() const;

  // Makes outside text safe to show: every "[" becomes the tag [lb].
  static std::string escape(const std::string& text);
  // A colour name or hex code, as accepted by [color=...]; false if unknown.
  static bool parse_color(const std::string& s, Color& out);

  glm::vec2 _get_minimum_size() const override;
  void _draw_self(Canvas& canvas) override;

 private:
  std::string text_;
};

}  // namespace vz
