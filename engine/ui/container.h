#pragma once
// Controls that place their children. The GUI layer sorts every container
// once a frame (parents first); tests may call sort_children() directly.
#include "engine/ui/control.h"

namespace vz {

class Container : public Control {
 public:
  explicit Container(std::string name = "Container") : Control(std::move(name)) { mouse_filter = MouseFilter::PASS; }
  virtual void sort_children() {}
  glm::vec2 _get_minimum_size() const override;
  // Visible child controls, in order.
  std::vector<Control*> get_layout_children() const;
  // Places a child inside a rectangle according to its size flags.
  static void fit_child_in_rect(Control* child, glm::vec2 pos, glm::vec2 size);
};

class BoxContainer : public Container {
 public:
  BoxContainer(std::string name, bool vertical) : Container(std::move(name)), vertical(vertical) {}
  bool vertical;
  enum class Alignment { BEGIN, CENTER, END } alignment = Alignment::BEGIN;
  int get_separation() const { return get_theme_constant("separation", 4); }
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
};

class VBoxContainer : public BoxContainer {
 public:
  explicit VBoxContainer(std::string name = "VBoxContainer") : BoxContainer(std::move(name), true) {}
};

class HBoxContainer : public BoxContainer {
 public:
  explicit HBoxContainer(std::string name = "HBoxContainer") : BoxContainer(std::move(name), false) {}
};

// Insets its children by the "margin_left/top/right/bottom" constants.
class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = "MarginContainer") : Container(std::move(name)) {}
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
};

// Centres each child at its minimum size.
class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
  void sort_children() override;
};

class GridContainer : public Container {
 public:
  explicit GridContainer(std::string name = "GridContainer") : Container(std::move(name)) {}
  int columns = 1;
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;

 private:
  void measure(std::vector<float>& col_w, std::vector<float>& row_h) const;
};

// A panel (stylebox "panel") whose children fill it inside its content margin.
class PanelContainer : public Container {
 public:
  explicit PanelContainer(std::string name = "PanelContainer") : Container(std::move(name)) {
    mouse_filter = MouseFilter::STOP;
  }
  StyleBox style;
  const StyleBox& get_style() const {
    const StyleBox* s = get_theme_stylebox("panel");
    return s ? *s : style;
  }
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
  void _draw_self(Canvas& canvas) override;
};

// Scrolls one child vertically with the mouse wheel, clipped to its rect.
class ScrollContainer : public Container {
 public:
  explicit ScrollContainer(std::string name = "ScrollContainer") : Container(std::move(name)) {
    clip_contents = true;
    mouse_filter = MouseFilter::PASS;
  }
  float scroll_vertical = 0.0f;
  float scroll_step = 40.0f;
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override { return glm::vec2(0.0f); }
  void _gui_input(InputEvent& e) override;
  float get_max_scroll() const;
};

}  // namespace vz
