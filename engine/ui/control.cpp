/*
 * Resolves a control's geometry, visibility, opacity, theme values and focus from its own fields
 * and its ancestors. Coordinate functions recurse through the nearest parent control and add the
 * canvas layer's offset at the top. Focus, hover and event calls go to the tree's Gui extension
 * and do nothing, or return false, outside a tree.
 */
#include "engine/ui/control.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"

namespace vz {

namespace {
// Plain nodes in between are skipped, but a CanvasLayer ends the search: a control under a layer
// is top-level even if the layer itself sits below another control.
const Control* parent_control(const Control* c) {
  for (Node* p = c->get_parent(); p; p = p->get_parent()) {
    if (auto* pc = dynamic_cast<const Control*>(p)) return pc;
    if (dynamic_cast<const CanvasLayer*>(p)) return nullptr;
  }
  return nullptr;
}
const CanvasLayer* canvas_layer_of(const Node* n) {
  for (Node* p = n->get_parent(); p; p = p->get_parent())
    if (auto* l = dynamic_cast<const CanvasLayer*>(p)) return l;
  return nullptr;
}
}  // namespace

Control::Control(std::string name) : Node(std::move(name)) {
  mark_ui();
  // The GUI layer exists as soon as a control is in a tree.
  tree_entered.connect(this, [this] { get_tree()->extension<Gui>(); });
}

Gui* Control::gui() const {
  auto* t = get_tree();
  return t ? &t->extension<Gui>() : nullptr;
}

glm::vec2 Control::get_viewport_size() const {
  // Without a tree there is no window: use the default window size.
  if (auto* t = get_tree()) return t->os().window_size;
  return {1280.0f, 720.0f};
}

glm::vec2 Control::get_global_position() const {
  const Control* p = parent_control(this);
  glm::vec2 base = p ? p->get_global_position() : glm::vec2(0.0f);
  // Only the topmost control adds the layer offset; its descendants receive it through the
  // recursion.
  if (!p)
    if (auto* l = canvas_layer_of(this)) base += l->offset;
  return base + (full_rect ? glm::vec2(0.0f) : position);
}

// A chain of full_rect controls resolves to the first ancestor with its own size, or else to the
// viewport.
glm::vec2 Control::get_rect_size() const {
  if (!full_rect) return size;
  const Control* p = parent_control(this);
  return p ? p->get_rect_size() : get_viewport_size();
}

glm::vec2 Control::to_global(glm::vec2 local) const {
  glm::vec2 pos = full_rect ? glm::vec2(0.0f) : position;
  // Scaling holds the pivot still: with position 100, pivot 50 and scale 2, local 0 maps to 50 and
  // local 50 stays at 150.
  glm::vec2 in_parent = pos + pivot_offset + (local - pivot_offset) * scale;
  if (const Control* p = parent_control(this)) return p->to_global(in_parent);
  if (auto* l = canvas_layer_of(this)) in_parent += l->offset;
  return in_parent;
}

// Undoes to_global from the outermost control inwards, so the point is in the parent's space
// before this control's own transform is removed.
glm::vec2 Control::to_local(glm::vec2 global) const {
  glm::vec2 in_parent = global;
  if (const Control* p = parent_control(this)) {
    in_parent = p->to_local(global);
  } else if (auto* l = canvas_layer_of(this)) {
    in_parent -= l->offset;
  }
  glm::vec2 pos = full_rect ? glm::vec2(0.0f) : position;
  // Keeps the divisor away from zero while preserving a mirrored axis's sign. The tiny addend
  // makes a scale of exactly 0 count as positive, since sign(0) would bring the zero back.
  glm::vec2 s = glm::max(glm::abs(scale), glm::vec2(1e-6f)) * glm::sign(scale + glm::vec2(1e-12f));
  return pivot_offset + (in_parent - pos - pivot_offset) / s;
}

glm::vec2 Control::get_global_scale() const {
  glm::vec2 s = scale;
  for (const Control* p = parent_control(this); p; p = parent_control(p)) s *= p->scale;
  return s;
}

bool Control::has_point(glm::vec2 global_point) const {
  glm::vec2 l = to_local(global_point);
  glm::vec2 sz = get_rect_size();
  // The far edges are excluded, so controls that touch do not both claim the shared edge.
  return l.x >= 0.0f && l.y >= 0.0f && l.x < sz.x && l.y < sz.y;
}

// Walks every ancestor node, going past canvas layers, so a hidden control above a layer hides
// what is below it.
bool Control::is_visible_in_tree() const {
  for (const Node* n = this; n; n = n->get_parent()) {
    if (auto* c = dynamic_cast<const Control*>(n); c && !c->visible) return false;
    if (auto* l = dynamic_cast<const CanvasLayer*>(n); l && !l->visible) return false;
  }
  return true;
}

float Control::get_global_alpha() const {
  float a = modulate.a * self_modulate.a;
  // Ancestors contribute `modulate` only; their `self_modulate` does not reach children.
  for (const Control* p = parent_control(this); p; p = parent_control(p)) a *= p->modulate.a;
  return a;
}

uint64_t Control::layout_pass_ = 0;

// Pass numbers are never reused, so sizes cached in an earlier pass cannot match. A nested pass
// gets its own number, and the destructor restores the outer one: inside pass 5 an inner pass 6
// runs, then 5 resumes.
Control::LayoutPass::LayoutPass() : outer_(layout_pass_) {
  static uint64_t passes = 0;
  layout_pass_ = ++passes;
}
Control::LayoutPass::~LayoutPass() { layout_pass_ = outer_; }

glm::vec2 Control::get_combined_minimum_size() const {
  // Within a pass the first answer stands, so a text or minimum changed midway shows up only in a
  // later pass. Outside a pass the size is worked out on each call.
  if (layout_pass_ != 0 && minimum_size_pass_ == layout_pass_) return minimum_size_;
  const glm::vec2 m = glm::max(custom_minimum_size, _get_minimum_size());
  if (layout_pass_ != 0) {
    minimum_size_pass_ = layout_pass_;
    minimum_size_ = m;
  }
  return m;
}

bool Control::has_focus() const {
  Gui* g = gui();
  return g && g->get_focus_owner() == this;
}
void Control::grab_focus() {
  if (Gui* g = gui()) g->set_focus(this);
}
void Control::release_focus() {
  // Checks the owner first, so a control cannot drop focus that another one holds.
  if (Gui* g = gui(); g && g->get_focus_owner() == this) g->set_focus(nullptr);
}
bool Control::is_hovered() const {
  Gui* g = gui();
  return g && g->get_hovered() == this;
}
void Control::accept_event() {
  if (Gui* g = gui()) g->accept_event();
}

// Theme lookups read only this control's own overrides; parents are not consulted.
int Control::get_theme_font_size(const std::string& n, int fallback) const {
  auto it = theme_font_size_overrides.find(n);
  return it == theme_font_size_overrides.end() ? fallback : it->second;
}
Color Control::get_theme_color(const std::string& n, Color fallback) const {
  auto it = theme_color_overrides.find(n);
  return it == theme_color_overrides.end() ? fallback : it->second;
}
// The pointer is borrowed from the override map and is null when no override exists.
const StyleBox* Control::get_theme_stylebox(const std::string& n) const {
  auto it = theme_stylebox_overrides.find(n);
  return it == theme_stylebox_overrides.end() ? nullptr : it->second.get();
}
int Control::get_theme_constant(const std::string& n, int fallback) const {
  auto it = theme_constant_overrides.find(n);
  return it == theme_constant_overrides.end() ? fallback : it->second;
}

glm::vec2 Control::measure_text(const std::string& text, int font_size) const {
  if (auto* t = get_tree())
    if (auto* g = t->find_extension<Gui>(); g && g->measure_text) return g->measure_text(text, font_size);
  return estimate_text_size(text, font_size);
}

// Later steps paint over earlier ones, so `on_draw` ends up on top.
void Control::draw(Canvas& canvas) {
  _draw_self(canvas);
  _draw(canvas);
  if (on_draw) on_draw(canvas);
}

int Control::get_canvas_layer() const {
  auto* l = canvas_layer_of(this);
  return l ? l->layer : 0;
}

}  // namespace vz
