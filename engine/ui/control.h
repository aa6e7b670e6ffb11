#pragma once
// The base of every 2D interface node. Controls hold state only (rectangles,
// colours, texts, flags), so the headless build and tests use them without a
// window; the client's UI backend draws them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/render/color.h"
#include "engine/ui/style_box.h"

namespace vz {

class Canvas;
class Gui;

class Control : public Node {
 public:
  explicit Control(std::string name = "Control");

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

  // Clips the drawing of the children to this rectangle.
  bool clip_contents = false;

  // Layout inside containers.
  enum SizeFlags { SIZE_SHRINK_BEGIN = 0, SIZE_FILL = 1, SIZE_EXPAND = 2, SIZE_EXPAND_FILL = 3,
                   SIZE_SHRINK_CENTER = 4, SIZE_SHRINK_END = 8 };
  int size_flags_horizontal = SIZE_FILL;
  int size_flags_vertical = SIZE_FILL;
  float size_flags_stretch_ratio = 1.0f;
  glm::vec2 custom_minimum_size{0.0f};
  // The larger of custom_minimum_size and what the content needs. While a
  // layout pass runs, each control's is worked out once: containers ask for
  // their children's at every level of the tree.
  glm::vec2 get_combined_minimum_size() const;
  // Marks a layout pass for the minimum sizes above (see Gui::layout).
  class LayoutPass {
   public:
    LayoutPass();
    ~LayoutPass();
    LayoutPass(const LayoutPass&) = delete;
    LayoutPass& operator=(const LayoutPass&) = delete;

   private:
    uint64_t outer_;
  };
  virtual glm::vec2 _get_minimum_size() const { return glm::vec2(0.0f); }

  glm::vec2 get_global_rect_position() const { return get_global_position(); }
  // Whether a point in window pixels lies inside the (scaled) rectangle.
  bool has_point(glm::vec2 global_point) const;
  // Window pixel <-> local pixel, honouring scale about pivot_offset.
  glm::vec2 to_local(glm::vec2 global_point) const;
  glm::vec2 to_global(glm::vec2 local_point) const;
  glm::vec2 get_global_scale() const;

  // Keyboard focus.
  enum class FocusMode { NONE, CLICK, ALL } focus_mode = FocusMode::NONE;
  bool has_focus() const;
  void grab_focus();
  void release_focus();
  bool is_hovered() const;

  // Events routed by the GUI layer: mouse events that hit this control, and
  // keys while it has focus. Positions arrive in local pixels.
  virtual void _gui_input(InputEvent& /*event*/) {}
  Signal<InputEvent&> gui_input;
  // Marks the event being routed as taken (it goes no further).
  void accept_event();
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> mouse_entered;
  Signal<> mouse_exited;

  // Theme overrides, looked up by name ("font_size", "font_color", "panel",
  // "normal", "hover", "pressed", "disabled", "separation", "margin_left").
  std::map<std::string, int> theme_font_size_overrides;
  std::map<std::string, Color> theme_color_overrides;
  std::map<std::string, std::shared_ptr<StyleBox>> theme_stylebox_overrides;
  std::map<std::string, int> theme_constant_overrides;
  void add_theme_font_size_override(const std::string& n, int v) { theme_font_size_overrides[n] = v; }
  void add_theme_color_override(const std::string& n, Color v) { theme_color_overrides[n] = v; }
  void add_theme_stylebox_override(const std::string& n, std::shared_ptr<StyleBox> v) {
    theme_stylebox_overrides[n] = std::move(v);
  }
  void add_theme_constant_override(const std::string& n, int v) { theme_constant_overrides[n] = v; }
  int get_theme_font_size(const std::string& n, int fallback) const;
  Color get_theme_color(const std::string& n, Color fallback) const;
  const StyleBox* get_theme_stylebox(const std::string& n) const;
  int get_theme_constant(const std::string& n, int fallback) const;

  // Text size with the UI font (an estimate until a backend provides fonts).
  glm::vec2 measure_text(const std::string& text, int font_size) const;

  // Drawing: the backend walks the controls in order and calls draw() with
  // a canvas in local coordinates: the control's own look (_draw_self), a
  // subclass hook (_draw), then on_draw.
  void draw(Canvas& canvas);
  virtual void _draw_self(Canvas& /*canvas*/) {}
  virtual void _draw(Canvas& /*canvas*/) {}
  std::function<void(Canvas&)> on_draw;
  void queue_redraw() { ++redraw_requests; }
  int redraw_requests = 0;

  // The CanvasLayer number this control is drawn on (0 without a layer).
  int get_canvas_layer() const;

 protected:
  Gui* gui() const;

 private:
  static uint64_t layout_pass_;  // 0 outside a pass
  mutable uint64_t minimum_size_pass_ = 0;
  mutable glm::vec2 minimum_size_{0.0f};
};

}  // namespace vz
