/*
 * Turns tagged text into coloured runs and paints them with word wrapping. The raw string in text_
 * is parsed afresh on each get_spans call, and drawing, plain text and line counting start from
 * that result, so they agree on which tags count. Styles nest through a colour stack and a bold
 * depth, and a tag that is not understood falls back to visible text.
 */
#include "engine/ui/rich_text_label.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/ui/canvas.h"

namespace vz {

std::string RichTextLabel::escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Replacing "[" alone is enough, since a "]" without an opening bracket is plain text: "[b]"
    // becomes "[lb]b]", which displays as "[b]".
    if (c == '[') out += "[lb]";
    else out += c;
  }
  return out;
}

bool RichTextLabel::parse_color(const std::string& raw, Color& out) {
  std::string s = raw;
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, Color> named = {
      {"white", {1, 1, 1, 1}},        {"black", {0, 0, 0, 1}},          {"red", {1, 0, 0, 1}},
      {"green", {0, 1, 0, 1}},        {"blue", {0, 0, 1, 1}},           {"yellow", {1, 1, 0, 1}},
      {"orange", {1, 0.647f, 0, 1}},  {"gray", {0.745f, 0.745f, 0.745f, 1}}, {"grey", {0.745f, 0.745f, 0.745f, 1}},
      {"cyan", {0, 1, 1, 1}},         {"aqua", {0, 1, 1, 1}},           {"magenta", {1, 0, 1, 1}},
      {"purple", {0.627f, 0.125f, 0.941f, 1}}, {"pink", {1, 0.753f, 0.796f, 1}}, {"lime", {0.196f, 0.804f, 0.196f, 1}},
      {"silver", {0.753f, 0.753f, 0.753f, 1}}, {"gold", {1, 0.843f, 0, 1}},  {"transparent", {1, 1, 1, 0}}};
  if (auto it = named.find(s); it != named.end()) {
    out = it->second;
    return true;
  }
  if (!s.empty() && s[0] == '#') s = s.substr(1);
  if (s.size() != 6 && s.size() != 8) return false;
  // Checked before std::stoi, which throws when it finds no digits. On failure out stays
  // untouched; "ff8000" gives 1, 0.502 and 0 with alpha 1.
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  auto byte = [&](std::size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
  out = Color(byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 1.0f);
  return true;
}

std::vector<RichTextLabel::Span> RichTextLabel::get_spans() const {
  std::vector<Span> spans;
  // The base colour stays at the bottom of the stack, so back() is valid even after surplus
  // closing tags.
  std::vector<Color> colors{get_theme_color("default_color", default_color)};
  int bold = 0;
  std::string cur;
  // Ends the current run before a style change, so pending text keeps the style it was read under.
  auto flush = [&] {
    if (cur.empty()) return;
    spans.push_back(Span{cur, colors.back(), bold > 0});
    cur.clear();
  };
  std::size_t i = 0;
  while (i < text_.size()) {
    char c = text_[i];
    if (c != '[' || !bbcode_enabled) {
      cur += c;
      ++i;
      continue;
    }
    std::size_t close = text_.find(']', i);
    // With no "]" ahead, no later tag can close either, so the rest is literal.
    if (close == std::string::npos) {
      cur += text_.substr(i);
      break;
    }
    std::string tag = text_.substr(i + 1, close - i - 1);
    bool known = true;
    if (tag == "lb") {
      cur += '[';
    } else if (tag == "rb") {
      cur += ']';
    } else if (tag.rfind("color=", 0) == 0) {
      Color col;
      if (parse_color(tag.substr(6), col)) {
        flush();
        colors.push_back(col);
      } else {
        known = false;
      }
    } else if (tag == "/color") {
      flush();
      if (colors.size() > 1) colors.pop_back();
    } else if (tag == "b") {
      flush();
      ++bold;
    } else if (tag == "/b") {
      flush();
      bold = std::max(0, bold - 1);
    } else {
      known = false;
    }
    if (!known) {
      // Only the bracket is consumed, so a tag further in is still found: "[x[b]" shows "[x" and
      // then turns bold on.
      cur += '[';
      ++i;
      continue;
    }
    i = close + 1;
  }
  flush();
  return spans;
}

std::string RichTextLabel::get_parsed_text() const {
  std::string out;
  for (auto& s : get_spans()) out += s.text;
  return out;
}

// Counts explicit breaks only; lines made by wrapping in _draw_self are not included.
int RichTextLabel::get_line_count() const {
  std::string t = get_parsed_text();
  return t.empty() ? 0 : static_cast<int>(std::count(t.begin(), t.end(), '\n')) + 1;
}

glm::vec2 RichTextLabel::_get_minimum_size() const {
  if (!fit_content) return glm::vec2(0.0f);
  float lh = measure_text("Ag", get_theme_font_size("normal_font_size", font_size)).y;
  return {0.0f, lh * static_cast<float>(std::max(1, get_line_count()))};
}

void RichTextLabel::_draw_self(Canvas& canvas) {
  const int fs = get_theme_font_size("normal_font_size", font_size);
  const glm::vec2 box = get_rect_size();
  const float lh = canvas.get_string_size("Ag", fs).y;
  // Lay out word by word, wrapping at the box width.
  struct Piece {
    glm::vec2 pos;
    std::string text;
    Color color;
  };
  std::vector<Piece> pieces;
  float x = 0.0f, y = 0.0f;
  for (auto& span : get_spans()) {
    std::size_t p = 0;
    while (p < span.text.size()) {
      if (span.text[p] == '\n') {
        x = 0.0f;
        y += lh;
        ++p;
        continue;
      }
      std::size_t end = span.text.find_first_of(" \n", p);
      // The space stays with the word before it, so its width is part of that word's advance.
      if (end != std::string::npos && span.text[end] == ' ') ++end;
      std::string word = span.text.substr(p, end == std::string::npos ? std::string::npos : end - p);
      float w = canvas.get_string_size(word, fs).x;
      // At x 80 in a box of 100, a word 30 wide wraps. A word wider than the box is still placed
      // at the start of a line, uncut.
      if (x > 0.0f && x + w > box.x && box.x > 0.0f) {
        x = 0.0f;
        y += lh;
      }
      pieces.push_back(Piece{{x, y}, word, span.color});
      x += w;
      p = end == std::string::npos ? span.text.size() : end;
    }
  }
  // Following the end keeps the newest lines in view.
  float shift = scroll_following ? std::max(0.0f, y + lh - box.y) : 0.0f;
  // Ten lines of 20 in a box of 120 give a shift of 80 when following, so the last line ends at
  // the bottom edge.
  canvas.push_clip({0.0f, 0.0f}, box);
  for (auto& pc : pieces) {
    glm::vec2 at = pc.pos - glm::vec2(0.0f, shift);
    if (at.y + lh < 0.0f || at.y > box.y) continue;
    canvas.draw_string(at, pc.text, fs, pc.color);
  }
  canvas.pop_clip();
}

}  // namespace vz
