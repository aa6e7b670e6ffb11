/*
 * Hooks into the scene tree's input and frame signal, so events arrive at dispatch() and layout()
 * runs on each process frame. For pointer events, dispatch() takes a fresh draw order, and pick()
 * searches it from the topmost control down until one handles the event. Keys start at the focused
 * control and climb its ancestors. Delivery goes through send(), which converts the position to
 * the control's space and carries the handled state back. Focus, hover and grab are shared between
 * these steps as node references.
 */
#include "engine/ui/gui.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/control.h"

namespace vz {

glm::vec2 estimate_text_size(const std::string& text, int font_size) {
  std::size_t cps = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // once. Three characters at size 16 come to 0.55 * 16 * 3 = 26.4 wide and 19.2 high.
  for (unsigned char ch : text) cps += (ch & 0xC0) != 0x80 ? 1 : 0;
  return {0.55f * static_cast<float>(font_size) * static_cast<float>(cps), static_cast<float>(font_size) * 1.2f};
}

Gui::Gui(SceneTree& tree) : tree_(tree) {
  tree_.input().gui_dispatch = [this](InputEvent& e) { dispatch(e); };
  tree_.process_frame.connect([this](double) { layout(); });
}

// The installed lambda captures this object, so the hook must not outlive it.
Gui::~Gui() { tree_.input().gui_dispatch = nullptr; }

void Gui::set_focus(Control* c) {
  Control* old = focus_.get();
  if (old == c) return;
  // The reference changes before either signal fires, so handlers that ask for the focus owner
  // already see the new one. Passing null clears the focus.
  focus_.reset(c);
  if (old) old->focus_exited.emit();
  if (c) c->focus_entered.emit();
}

std::vector<Control*> Gui::draw_order() const {
  std::vector<std::pair<int, Control*>> all;
  std::function<void(Node*)> walk = [&](Node* n) {
    if (auto* c = dynamic_cast<Control*>(n)) {
      // Returning here also leaves out everything below a hidden control.
      if (!c->visible) return;
      all.emplace_back(c->get_canvas_layer(), c);
    }
    for (int i = 0; i < n->get_child_count(); ++i)
      if (n->child_walked(i, Node::WALK_UI)) walk(n->get_child(i));
  };
  walk(tree_.get_root());
  // Stability matters: controls on the same layer must stay in tree order, parents before
  // children, or hit testing would disagree with what is seen on top.
  std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<Control*> out;
  out.reserve(all.size());
  for (auto& [layer, c] : all)
    if (c->is_visible_in_tree()) out.push_back(c);
  return out;
}

namespace {
// Parents first, so each container sorts children it has just sized. Runs
// every frame; subtrees without a container (3D worlds) are stepped over.
void sort_containers(Node* n) {
  if (n->is_container()) static_cast<Container*>(n)->sort_children();
  // The count includes the node itself, so a container with a count of 1, or another node with 0,
  // has no container beneath it and the descent ends.
  if (n->walk_count(Node::WALK_LAYOUT) == (n->is_container() ? 1u : 0u)) return;  // none below
  for (int i = 0; i < n->get_child_count(); ++i)
    if (n->child_walked(i, Node::WALK_LAYOUT)) sort_containers(n->get_child(i));
}
}  // namespace

void Gui::layout() {
  const Control::LayoutPass pass;
  sort_containers(tree_.get_root());
}

// The index from is exclusive: the search starts at from - 1 and runs towards the bottom. Passing
// the index of the last hit therefore continues strictly below it, and 0 finds nothing.
Control* Gui::pick(glm::vec2 point, const std::vector<Control*>& order, std::size_t from) const {
  for (std::size_t i = from; i-- > 0;) {
    Control* c = order[i];
    if (c->mouse_filter == Control::MouseFilter::IGNORE) continue;
    if (c->get_global_alpha() <= 0.0f && c->modulate.a <= 0.0f) continue;
    if (!c->has_point(point)) continue;
    // A clipping ancestor hides what lies outside it.
    bool clipped = false;
    for (Node* p = c->get_parent(); p; p = p->get_parent())
      if (auto* pc = dynamic_cast<Control*>(p); pc && pc->clip_contents && !pc->has_point(point)) clipped = true;
    if (!clipped) return c;
  }
  return nullptr;
}

void Gui::send(Control* c, InputEvent& e) {
  // The control works on a copy with a local position, so the caller's event keeps its global
  // position for the next control in line.
  InputEvent local = e;
  local.position = c->to_local(e.position);
  accepted_ = false;
  // The handler may free its own control. The reference then turns empty and the signal is not
  // emitted on a dead object.
  auto ref = NodeRef<Control>(c);
  c->_gui_input(local);
  if (ref) c->gui_input.emit(local);
  // A control can take the event by calling accept_event() or by setting handled on its copy; both
  // must be carried back to the original.
  if (accepted_ || local.handled) e.handled = true;
  accepted_ = false;
}

void Gui::update_hover(glm::vec2 point, const std::vector<Control*>& order) {
  // With the full order size as the limit, the whole stack is searched. A null result means the
  // pointer is over no control, and then only the old one is notified.
  Control* h = pick(point, order, order.size());
  Control* old = hover_.get();
  if (h == old) return;
  hover_.reset(h);
  if (old) old->mouse_exited.emit();
  if (h) h->mouse_entered.emit();
}

void Gui::dispatch(InputEvent& e) {
  using T = InputEvent::Type;
  // The first finger works the controls as the mouse does.
  if ((e.type == T::SCREEN_TOUCH || e.type == T::SCREEN_DRAG) && e.index == 0) {
    // The touch is replayed as a mouse event through this same function: touching or lifting
    // becomes a left button event, dragging becomes motion. Only the handled flag returns to the
    // original.
    InputEvent m = e;
    m.type = e.type == T::SCREEN_TOUCH ? T::MOUSE_BUTTON : T::MOUSE_MOTION;
    m.button = e.type == T::SCREEN_TOUCH ? MouseButton::LEFT : MouseButton::NONE;
    dispatch(m);
    if (m.handled) e.handled = true;
    return;
  }
  if (e.type == T::MOUSE_BUTTON || e.type == T::MOUSE_MOTION || e.type == T::SCREEN_TOUCH ||
      e.type == T::SCREEN_DRAG) {
    auto order = draw_order();
    if (e.type == T::MOUSE_MOTION) update_hover(e.position, order);
    // A press grabs the mouse: the control that took it sees the motion and
    // the release even outside its rectangle.
    if (Control* g = grab_.get(); g && g->is_visible_in_tree() && e.type != T::SCREEN_TOUCH) {
      // The release ends the grab, yet the control still receives it because g was read
      // beforehand.
      if (e.type == T::MOUSE_BUTTON && !e.pressed) grab_.reset();
      send(g, e);
      e.handled = true;
      return;
    }
    // Wheel steps arrive as button presses but must not move the focus or start a grab. They also
    // pass through a STOP control that leaves them unhandled, so something underneath can still
    // scroll.
    const bool wheel = e.type == T::MOUSE_BUTTON &&
                       (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN);
    std::size_t from = order.size();
    while (Control* c = pick(e.position, order, from)) {
      if (e.type == T::MOUSE_BUTTON && e.pressed && !wheel) {
        if (c->focus_mode != Control::FocusMode::NONE)
          set_focus(c);
        else if (c->mouse_filter == Control::MouseFilter::STOP && focus_ && !focus_->is_ancestor_of(c))
          set_focus(nullptr);
      }
      send(c, e);
      if (e.type == T::MOUSE_BUTTON && e.pressed && !wheel && (e.handled || c->mouse_filter ==
          Control::MouseFilter::STOP))
        grab_.reset(c);
      if (c->mouse_filter == Control::MouseFilter::STOP && !wheel) e.handled = true;
      if (e.handled) return;
      // The next pick begins just below the control that declined the event.
      from = static_cast<std::size_t>(std::find(order.begin(), order.end(), c) - order.begin());
    }
    // A press that no control took clears the focus.
    if (e.type == T::MOUSE_BUTTON && e.pressed && !wheel) set_focus(nullptr);
    return;
  }
  if (e.type == T::KEY || e.type == T::CHAR || e.type == T::ACTION) {
    if (Control* f = focus_.get()) {
      // A control hidden while focused loses the focus, and this event goes no further here.
      if (!f->is_visible_in_tree()) {
        set_focus(nullptr);
        return;
      }
      // Unused keys bubble up to the focused control's ancestors.
      for (Node* n = f; n && !e.handled; n = n->get_parent())
        if (auto* c = dynamic_cast<Control*>(n)) send(c, e);
    }
    // Tab is examined only after the focused control and its ancestors declined it, so a widget
    // can keep the key for itself.
    if (!e.handled && e.type == T::KEY && e.pressed && e.keycode == keys::TAB) {
      const bool shift = tree_.input().is_key_pressed(keys::LEFT_SHIFT) || tree_.input().is_key_pressed(keys::RIGHT_SHIFT);
      // Without any focusable control the key stays unused.
      Control* before = focus_.get();
      focus_next(shift);
      // With a single focusable control that already has the focus, nothing moves and the key
      // stays unhandled.
      if (focus_.get() != before) e.handled = true;
    }
  }
}

void Gui::focus_next(bool backwards) {
  std::vector<Control*> order;
  for (Control* c : draw_order()) {
    if (c->focus_mode != Control::FocusMode::ALL || !c->is_visible_in_tree()) continue;
    if (auto* b = dynamic_cast<Button*>(c); b && b->disabled) continue;
    order.push_back(c);
  }
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_.get());
  std::size_t i;
  if (it == order.end()) i = backwards ? order.size() - 1 : 0;
  else {
    std::size_t at = static_cast<std::size_t>(it - order.begin());
    // Adding the size before subtracting avoids unsigned underflow: from index 0 of 3, going
    // backwards gives (0 + 3 - 1) % 3 = 2.
    i = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  set_focus(order[i]);
}

}  // namespace vz
