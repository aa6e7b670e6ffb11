/*
 * Draws the texture within the control's rectangle, or nothing when it is unset or empty, which
 * also keeps the divisions by image size from meeting a zero.
 */
#include "engine/ui/texture_rect.h"

#include "engine/ui/canvas.h"

namespace vz {

void TextureRect::_draw_self(Canvas& canvas) {
  if (!texture || texture->empty()) return;
  glm::vec2 box = get_rect_size();
  glm::vec2 img(texture->width, texture->height);
  if (stretch == Stretch::KEEP_ASPECT_CENTERED) {
    // The smaller ratio shows the whole image: 50x50 in a 200x100 box gives k = 2, so 100x100
    // drawn at x = 50.
    float k = std::min(box.x / img.x, box.y / img.y);
    glm::vec2 sz = img * k;
    canvas.draw_texture_rect(texture, (box - sz) * 0.5f, sz);
  } else {
    canvas.draw_texture_rect(texture, {0.0f, 0.0f}, box);
  }
}

}  // namespace vz
