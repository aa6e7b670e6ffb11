/*
 * Decodes an image file held in memory into pixels; an unreadable, empty or undecodable file
 * yields a default Image.
 */
#include <stb/stb_image.h>

#include "engine/io/files.h"
#include "engine/ui/control.h"

namespace vz {

Image Image::load(const std::string& path) {
  Image img;
  auto data = files::read_text(path);
  if (!data || data->empty()) return img;
  int w = 0, h = 0, channels = 0;
  // The final 4 forces four channels whatever the file holds, so the copy below takes w * h * 4
  // bytes.
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(data->data()),
                                            static_cast<int>(data->size()), &w, &h, &channels, 4);
  if (!px) return img;
  img.width = w;
  img.height = h;
  img.pixels.assign(px, px + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

}  // namespace vz
