/*
 * Measures and draws text that may span several lines. Both methods split at newlines, and an
 * empty text still counts as one line. Wrapping happens only while drawing, since it depends on
 * the box width that layout has given the label.
 */
#include "engine/ui/label.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"

namespace vz {

glm::vec2 Label::_get_minimum_size() const {
  // A wrapping label asks for no width and the height of a single line, so its final width has to
  // come from its container or rect.
  if (autowrap) return {0.0f, measure_text("Ag", get_font_size()).y};
  glm::vec2 total(0.0f);
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    glm::vec2 m = measure_text(text.substr(start, end == std::string::npos ? std::string::npos : end - start),
                               get_font_size());
    // The widest line sets the width while the heights add up.
    total.x = std::max(total.x, m.x);
    total.y += m.y;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return total;
}

void Label::_draw_self(Canvas& canvas) {
  const int fs = get_font_size();
  const Color col = get_font_color();
  glm::vec2 box = get_rect_size();
  // Lines, wrapped at word boundaries when autowrap is on.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Without a usable width there is nothing to wrap against, so the paragraph stays whole.
    if (!autowrap || box.x <= 0.0f) {
      lines.push_back(para);
    } else {
      std::string line;
      std::size_t p = 0;
      while (p <= para.size()) {
        std::size_t sp = para.find(' ', p);
        std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
        std::string trial = line.empty() ? word : line + " " + word;
        // Greedy fill: a word joins the line while the result still fits. The check for an empty
        // line lets a word wider than the box stand alone and overflow instead of being split.
        if (!line.empty() && canvas.get_string_size(trial, fs).x > box.x) {
          lines.push_back(line);
          line = word;
        } else {
          line = trial;
        }
        if (sp == std::string::npos) break;
        p = sp + 1;
      }
      // The remainder is pushed even when empty, which keeps blank lines in the text visible.
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  float line_h = canvas.get_string_size("Ag", fs).y;
  float total_h = line_h * static_cast<float>(lines.size());
  float y = 0.0f;
  // A block 40 high in a box of 60 starts at 10. Text taller than the box gives a negative start
  // and sticks out evenly at both ends.
  if (vertical_alignment == Align::CENTER) y = (box.y - total_h) * 0.5f;
  if (vertical_alignment == Align::RIGHT) y = box.y - total_h;
  for (auto& l : lines) {
    float w = canvas.get_string_size(l, fs).x;
    float x = 0.0f;
    if (horizontal_alignment == Align::CENTER) x = (box.x - w) * 0.5f;
    if (horizontal_alignment == Align::RIGHT) x = box.x - w;
    canvas.draw_string({x, y}, l, fs, col);
    y += line_h;
  }
}

}  // namespace vz
