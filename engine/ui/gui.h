#pragma once
// The tree's GUI layer: routes mouse events to the control under the
// pointer (topmost first) and keys to the focused control, keeps focus,
// hover and the mouse grab, and lays containers out each frame. It runs
// between the `_input` pass and `_unhandled_input`, so an overlay that
// handles an event in `_input` keeps it from the widgets, and events the
// widgets take never reach the game.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene_tree.h"

namespace vz {

class Control;
struct InputEvent;

// Text size estimated without a font (average sans glyph width).
glm::vec2 estimate_text_size(const std::string& text, int font_size);

class Gui : public TreeExtension {
 public:
  explicit Gui(SceneTree& tree);
  ~Gui() override;

  Control* get_focus_owner() const { return focus_.get(); }
  void set_focus(Control* c);
  Control* get_hovered() const { return hover_.get(); }
  // Moves the focus to the next (or previous) visible control that takes
  // keyboard focus, in drawing order, wrapping round; Tab and Shift+Tab do
  // this when the focused control leaves the key unused.
  void focus_next(bool backwards = false);

  // Routes one event; marks it handled when a control took it.
  void dispatch(InputEvent& e);
  // The control that currently handles the event being dispatched calls
  // this (through Control::accept_event).
  void accept_event() { accepted_ = true; }

  // Visible controls in drawing order: canvas layers by number, then tree
  // order (parents before children).
  std::vector<Control*> draw_order() const;
  // Sorts every container's children (parents first).
  void layout();

  // Text measurement with the UI font; the backend installs the real one.
  std::function<glm::vec2(const std::string&, int)> measure_text;

  SceneTree& tree() const { return tree_; }

 private:
  Control* pick(glm::vec2 point, const std::vector<Control*>& order, std::size_t from) const;
  void send(Control* c, InputEvent& e);
  void update_hover(glm::vec2 point, const std::vector<Control*>& order);

  SceneTree& tree_;
  NodeRef<Control> focus_;
  NodeRef<Control> hover_;
  NodeRef<Control> grab_;
  bool accepted_ = false;
};

}  // namespace vz
