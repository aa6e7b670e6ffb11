/*
 * Keeps one GL texture per image, keyed by the image's address, and uploads again only when the
 * entry is stale.
 */
#include "engine/render/backend/gl_texture_cache.h"

#include "engine/render/image.h"

namespace vz {

GLuint GlTextureCache::get(const std::shared_ptr<Image>& img) {
  if (!img || img->empty()) return 0;
  Entry& e = entries_[img.get()];
  // A new image can reuse a freed one's address, so the weak pointer is compared as well as the
  // version; the old texture id is then filled again.
  if (e.image.lock() != img || e.version != img->version || !e.id) {
    if (!e.id) glGenTextures(1, &e.id);
    glBindTexture(GL_TEXTURE_2D, e.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width, img->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img->pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (clamp_) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    e.image = img;
    e.version = img->version;
  }
  return e.id;
}

void GlTextureCache::drop_unused() {
  std::erase_if(entries_, [](auto& kv) {
    if (!kv.second.image.expired()) return false;
    // The id is held only in this entry, so the texture must go before the entry does.
    glDeleteTextures(1, &kv.second.id);
    return true;
  });
}

void GlTextureCache::clear() {
  for (auto& [k, e] : entries_) glDeleteTextures(1, &e.id);
  entries_.clear();
}

}  // namespace vz
