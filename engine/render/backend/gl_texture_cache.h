#pragma once
// GL textures for images, uploaded once and again when an image's version
// changes; a texture goes when its image does. Needs the GL context current
// in every call.
#include "engine/render/backend/gl.h"

#include <memory>
#include <unordered_map>

namespace vz {

struct Image;

class GlTextureCache {
 public:
  // `clamp_to_edge`: sampling stops at the border instead of repeating.
  explicit GlTextureCache(bool clamp_to_edge) : clamp_(clamp_to_edge) {}

  // 0 for a missing or empty image.
  GLuint get(const std::shared_ptr<Image>& img);
  // Deletes the textures whose images are gone.
  void drop_unused();
  // Deletes every texture.
  void clear();

 private:
  struct Entry {
    GLuint id = 0;
    int version = -1;
    std::weak_ptr<Image> image;
  };
  bool clamp_;
  std::unordered_map<const Image*, Entry> entries_;
};

}  // namespace vz
