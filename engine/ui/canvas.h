#pragma once
// Immediate-mode drawing on a control, in the control's own pixel
// coordinates. The UI backend implements it; tests may record calls.
//
// Text is placed by its top-left corner; measure it with get_string_size.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace vz {

struct Image;
struct StyleBox;
class SubViewport;

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void draw_line(glm::vec2 from, glm::vec2 to, glm::vec4 color, float width = 1.0f) = 0;
  virtual void draw_polyline(const std::vector<glm::vec2>& points, glm::vec4 color, float width = 1.0f,
                             bool closed = false) = 0;
  // Angles in radians, clockwise from +x (screen y points down).
  virtual void draw_arc(glm::vec2 center, float radius, float start_angle, float end_angle, int point_count,
                        glm::vec4 color, float width = 1.0f) = 0;
  virtual void draw_circle(glm::vec2 center, float radius, glm::vec4 color) = 0;
  virtual void draw_rect(glm::vec2 pos, glm::vec2 size, glm::vec4 color, bool filled = true, float width = 1.0f,
                         float corner_radius = 0.0f) = 0;
  // A filled polygon; concave outlines are triangulated.
  virtual void draw_polygon(const std::vector<glm::vec2>& points, glm::vec4 color) = 0;
  virtual void draw_string(glm::vec2 pos, const std::string& text, int font_size, glm::vec4 color) = 0;
  virtual glm::vec2 get_string_size(const std::string& text, int font_size) = 0;
  virtual void draw_texture_rect(const std::shared_ptr<Image>& image, glm::vec2 pos, glm::vec2 size,
                                 glm::vec4 modulate = glm::vec4(1.0f)) = 0;
  virtual void draw_viewport(SubViewport* viewport, glm::vec2 pos, glm::vec2 size) = 0;
  virtual void draw_style_box(const StyleBox& style, glm::vec2 pos, glm::vec2 size) = 0;
  // Clips following drawing to a rectangle until pop_clip.
  virtual void push_clip(glm::vec2 pos, glm::vec2 size) = 0;
  virtual void pop_clip() = 0;
};

}  // namespace vz
