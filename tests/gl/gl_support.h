#pragma once
// Helpers for tests that open a real window (under Xvfb in CI).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"

namespace gl_support {

// A left press and release at a point of the window.
inline void left_click(vz::Input& input, glm::vec2 at) {
  vz::InputEvent e;
  e.type = vz::InputEvent::Type::MOUSE_BUTTON;
  e.button = vz::MouseButton::LEFT;
  e.position = at;
  e.pressed = true;
  input.push_event(e);
  e.pressed = false;
  input.push_event(e);
}

// The pointer moves to a point and clicks there, as a mouse would.
inline void move_and_click(vz::Input& input, glm::vec2 at) {
  vz::InputEvent move;
  move.type = vz::InputEvent::Type::MOUSE_MOTION;
  move.position = at;
  input.push_event(move);
  left_click(input, at);
}

// Steps and draws `n` frames of a windowed tree.
inline void frames(vz::SceneTree& tree, vz::WindowDriver& driver, int n) {
  for (int i = 0; i < n; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
}

inline bool has_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

struct Stats {
  int count = 0;
  glm::vec3 mean{0.0f};
  float stddev = 0.0f;  // of the luminance
  int matching = 0;
};

// Pixel statistics of a rectangle; `match` counts pixels for which it holds.
template <class F>
Stats region(const vz::Image& img, int x0, int y0, int w, int h, F match) {
  Stats s;
  double sum_l = 0.0, sum_l2 = 0.0;
  glm::dvec3 sum(0.0);
  for (int y = std::max(0, y0); y < std::min(img.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width, x0 + w); ++x) {
      glm::vec4 c = img.get_pixel(x, y);
      double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      sum += glm::dvec3(c);
      sum_l += l;
      sum_l2 += l * l;
      ++s.count;
      if (match(c)) ++s.matching;
    }
  if (s.count > 0) {
    s.mean = glm::vec3(sum / static_cast<double>(s.count));
    double m = sum_l / s.count;
    s.stddev = static_cast<float>(std::sqrt(std::max(0.0, sum_l2 / s.count - m * m)));
  }
  return s;
}

// Where screenshots go: $VIRIVEZIR_SCREENSHOT_DIR, else the temp folder.
inline std::string screenshot_path(const std::string& name) {
  const char* dir = std::getenv("VIRIVEZIR_SCREENSHOT_DIR");
  std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return (base / name).string();
}

}  // namespace gl_support

#define VZ_REQUIRE_WINDOW(driver, tree)                                          \
  do {                                                                          \
    if (!gl_support::has_display()) GTEST_SKIP() << "no display";               \
    ASSERT_TRUE((driver).open(tree)) << "a display is present but no GL window"; \
  } while (0)
