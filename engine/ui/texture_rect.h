#pragma once
// Shows an image, scaled, centred or tiled in its rectangle.
#include <memory>
#include <string>

#include "engine/render/image.h"
#include "engine/ui/control.h"

namespace vz {

class TextureRect : public Control {
 public:
  explicit TextureRect(std::string name = "TextureRect") : Control(std::move(name)) {}
  std::shared_ptr<Image> texture;
  enum class Stretch { SCALE, KEEP_ASPECT_CENTERED, TILE } stretch = Stretch::KEEP_ASPECT_CENTERED;
  void _draw_self(Canvas& canvas) override;
  glm::vec2 _get_minimum_size() const override { return glm::vec2(0.0f); }
};

}  // namespace vz
