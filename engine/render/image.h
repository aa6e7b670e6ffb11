#pragma once
#include <string>
#include <vector>

#include "engine/render/color.h"

namespace vz {

// An RGBA8 picture in memory.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height * 4
  bool empty() const { return width <= 0 || height <= 0; }
  // Bumped on every change so the backend re-uploads the texture.
  int version = 0;
  static Image create(int width, int height, Color fill = Color(0.0f));
  void set_pixel(int x, int y, Color c);
  Color get_pixel(int x, int y) const;
  void fill(Color c);
  // Loads a PNG (or other format the backend decodes); empty on failure.
  static Image load(const std::string& path);
  // Writes a PNG (atomically); false on failure.
  bool save_png(const std::string& path) const;
};

}  // namespace vz
