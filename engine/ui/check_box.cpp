/*
 * Replaces only the measuring and drawing of a button; input, toggling and text colour come from
 * Button. The box is a square as tall as the font size.
 */
#include "engine/ui/check_box.h"

#include "engine/input/input_event.h"
#include "engine/ui/canvas.h"

namespace vz {

glm::vec2 CheckBox::_get_minimum_size() const {
  // A space stands in for empty text, so an unlabelled box keeps its line height.
  glm::vec2 t = measure_text(text.empty() ? std::string(" ") : text, get_font_size());
  return {t.y + 8.0f + t.x, t.y + 4.0f};
}

void CheckBox::_draw_self(Canvas& canvas) {
  glm::vec2 sz = get_rect_size();
  float fs = static_cast<float>(get_font_size());
  float box = fs;
  glm::vec2 bp(2.0f, (sz.y - box) * 0.5f);
  Color frame = disabled ? Color(0.4f, 0.4f, 0.4f, 1.0f) : (is_hovered() ? Color(0.7f, 0.8f, 1.0f, 1.0f)
                                                                           : Color(0.55f, 0.6f, 0.7f, 1.0f));
  canvas.draw_rect(bp, glm::vec2(box), Color(0.08f, 0.09f, 0.12f, 1.0f), true, 1.0f, 2.0f);
  canvas.draw_rect(bp, glm::vec2(box), frame, false, 1.0f, 2.0f);
  // An inset of 0.22 and a side of 0.56 leave 0.22 on the far side, which centres the mark.
  if (button_pressed) canvas.draw_rect(bp + glm::vec2(box * 0.22f), glm::vec2(box * 0.56f), frame, true, 1.0f, 1.0f);
  glm::vec2 t = canvas.get_string_size(text, get_font_size());
  canvas.draw_string({bp.x + box + 6.0f, (sz.y - t.y) * 0.5f}, text, get_font_size(), get_font_color());
}

}  // namespace vz
