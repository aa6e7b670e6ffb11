#include "engine/ui/control.h"

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"

namespace vz {

namespace {
const Control* parent_control(const Control* c) {
  for (Node* p = c->get_parent(); p; p = p->get_parent())
    if (auto* pc = dynamic_cast<const Control*>(p)) return pc;
  return nullptr;
}
}  // namespace

glm::vec2 Control::get_viewport_size() const {
  // Without a tree there is no window: use the default window size.
  if (auto* t = get_tree()) return t->os().window_size;
  return {1280.0f, 720.0f};
}

glm::vec2 Control::get_global_position() const {
  const Control* p = parent_control(this);
  glm::vec2 base = p ? p->get_global_position() : glm::vec2(0.0f);
  return base + (full_rect ? glm::vec2(0.0f) : position);
}

glm::vec2 Control::get_rect_size() const {
  if (!full_rect) return size;
  const Control* p = parent_control(this);
  return p ? p->get_rect_size() : get_viewport_size();
}

bool Control::is_visible_in_tree() const {
  for (const Node* n = this; n; n = n->get_parent())
    if (auto* c = dynamic_cast<const Control*>(n); c && !c->visible) return false;
  return true;
}

float Control::get_global_alpha() const {
  float a = modulate.a * self_modulate.a;
  for (const Control* p = parent_control(this); p; p = parent_control(p)) a *= p->modulate.a;
  return a;
}

}  // namespace vz
