/*
 * Decodes, edits and encodes pictures stored as rows of four bytes per pixel. Colours are clamped
 * to 0..1 and rounded to bytes going in, and divided by 255 coming out.
 */
#include <algorithm>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "engine/io/files.h"
#include "engine/render/image.h"

namespace vz {

Image Image::load(const std::string& path) {
  Image img;
  auto data = files::read_text(path);
  if (!data || data->empty()) return img;
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb expand any source format to RGBA, so the copy below takes w * h * 4
  // bytes whatever `channels` reports.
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

namespace vz {

Image Image::create(int width, int height, Color fill_color) {
  Image img;
  img.width = std::max(0, width);
  img.height = std::max(0, height);
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  img.fill(fill_color);
  return img;
}

void Image::set_pixel(int x, int y, Color c) {
  // Writes outside the picture are dropped and leave `version` alone, so they cause no upload.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  // Adding 0.5 rounds instead of truncating: a channel of 0.5 gives 127.5 + 0.5 = 128.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  ++version;
}

Color Image::get_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color(0.0f);
  const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  return Color(p[0], p[1], p[2], p[3]) / 255.0f;
}

void Image::fill(Color c) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    for (int k = 0; k < 4; ++k) pixels[i + k] = b[k];
  ++version;
}

}  // namespace vz

namespace vz {

bool Image::save_png(const std::string& path) const {
  if (empty()) return false;
  std::string data;
  auto append = [](void* ctx, void* bytes, int n) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
  };
  // The PNG is gathered in memory first, so a failed encode returns before the file is touched.
  if (!stbi_write_png_to_func(append, &data, width, height, 4, pixels.data(), width * 4)) return false;
  return files::write_atomic(path, data);
}

}  // namespace vz
