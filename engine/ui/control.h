#pragma once
// 2D interface nodes. They hold state only (rectangles, colours, texts,
// flags), so the headless build and tests use them without a window; the
// client's UI backend draws them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"

namespace vz {

using Color = glm::vec4;

class Control : public Node {
 public:
  explicit Control(std::string name = "Control") : Node(std::move(name)) {}

  glm::vec2 position{0.0f};  // relative to the parent control
  glm::vec2 size{0.0f};
  glm::vec2 scale{1.0f};
  glm::vec2 pivot_offset{0.0f};  // scaling centre, relative to position
  Color modulate{1.0f};          // multiplies this control and its children
  Color self_modulate{1.0f};     // this control only
  bool visible = true;
  // Fills the parent's rectangle (or the viewport for a top-level control).
  bool full_rect = false;
  enum class MouseFilter { STOP, PASS, IGNORE } mouse_filter = MouseFilter::STOP;
  int z_index = 0;

  glm::vec2 get_global_position() const;
  glm::vec2 get_rect_size() const;
  bool is_visible_in_tree() const;
  // Opacity after every ancestor's modulate.
  float get_global_alpha() const;
  glm::vec2 get_viewport_size() const;

  // Custom drawing: the backend calls draw() with a canvas each frame.
  std::function<void(class Canvas&)> on_draw;
  void queue_redraw() { ++redraw_requests; }
  int redraw_requests = 0;
};

class ColorRect : public Control {
 public:
  explicit ColorRect(std::string name = "ColorRect") : Control(std::move(name)) {}
  Color color{1.0f};
};

// An RGBA8 picture in memory.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height * 4
  bool empty() const { return width <= 0 || height <= 0; }
  // Loads a PNG (or other format the backend decodes); empty on failure.
  static Image load(const std::string& path);
};

class TextureRect : public Control {
 public:
  explicit TextureRect(std::string name = "TextureRect") : Control(std::move(name)) {}
  std::shared_ptr<Image> texture;
  enum class Stretch { SCALE, KEEP_ASPECT_CENTERED, TILE } stretch = Stretch::KEEP_ASPECT_CENTERED;
};

class Label : public Control {
 public:
  explicit Label(std::string name = "Label", std::string text = {}) : Control(std::move(name)), text(std::move(text)) {}
  std::string text;
  int font_size = 16;
  Color font_color{1.0f};
  enum class Align { LEFT, CENTER, RIGHT } horizontal_alignment = Align::LEFT;
  Align vertical_alignment = Align::LEFT;
};

}  // namespace vz
