/*
 * Ties one Input to a scene tree and drives it from the tree's frame hooks: begin_frame opens the
 * frame, after_poll drains the queue and after_frame_end closes the frame. A drained event passes
 * through parse_input_event, which updates key, mouse and action state before nodes, the GUI and
 * signal listeners see it. The just-pressed and just-released queries compare stamps written by
 * set_action with the tree's current counters, so they rely on those hooks. Queries never create
 * an action, while binding or pressing an unknown one does.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <functional>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"

namespace vz {

namespace {
// The tree's input: queued events are handled once every facility has polled.
struct InputExtension : TreeExtension {
  explicit InputExtension(SceneTree& tree) : input(tree) {}
  void begin_frame() override { input._begin_frame(); }
  void after_poll() override { input._flush_events(); }
  void after_frame_end() override { input._end_frame(); }
  Input input;
};
}  // namespace

Input& SceneTree::input() { return extension<InputExtension>().input; }

Input::Input(SceneTree& tree) : tree_(tree) {}

void Input::add_action(const std::string& action) { actions_[action]; }

void Input::bind_key(const std::string& action, int keycode) {
  // Duplicates are kept. A key bound twice adds two sources on press and removes two on release,
  // so the count still returns to 0.
  actions_[action].bindings.push_back({Binding::Kind::KEY, keycode});
}

void Input::bind_mouse(const std::string& action, MouseButton button) {
  actions_[action].bindings.push_back({Binding::Kind::MOUSE, static_cast<int>(button)});
}

void Input::clear_bindings(const std::string& action) {
  auto it = actions_.find(action);
  // Only the bindings go; the pressed state and the source count stay as they are.
  if (it != actions_.end()) it->second.bindings.clear();
}

bool Input::is_action_pressed(const std::string& action) const {
  auto it = actions_.find(action);
  return it != actions_.end() && it->second.pressed;
}

bool Input::is_action_just_pressed(const std::string& action) const {
  auto it = actions_.find(action);
  // The stamps start at 0, so without ever_pressed an untouched action would look just pressed in
  // frame 0.
  if (it == actions_.end() || !it->second.ever_pressed) return false;
  const ActionState& a = it->second;
  // Physics ticks and frames are counted apart, so the answer depends on which of the two the
  // caller is running in.
  if (tree_.is_in_physics_frame()) return a.pressed_physics == tree_.get_physics_frame();
  return a.pressed_frame == tree_.get_frame();
}

bool Input::is_action_just_released(const std::string& action) const {
  auto it = actions_.find(action);
  if (it == actions_.end() || !it->second.ever_released) return false;
  const ActionState& a = it->second;
  if (tree_.is_in_physics_frame()) return a.released_physics == tree_.get_physics_frame();
  return a.released_frame == tree_.get_frame();
}

float Input::get_action_strength(const std::string& action) const {
  auto it = actions_.find(action);
  return (it != actions_.end() && it->second.pressed) ? it->second.strength : 0.0f;
}

float Input::get_axis(const std::string& negative, const std::string& positive) const {
  // Strengths lie in 0..1, so the result lies in -1..1. Both held at full strength give 1 - 1 = 0.
  return get_action_strength(positive) - get_action_strength(negative);
}

void Input::set_action(ActionState& a, bool down, float strength) {
  // A press "counts" for the frame it happens in, or the next one when it
  // comes from outside the frame loop; likewise for the physics tick.
  uint64_t frame = in_frame_ ? tree_.get_frame() : tree_.get_frame() + 1;
  // Outside a physics tick with the tick counter at 7, a press is stamped 8, so the code in tick 8
  // sees it as just pressed.
  uint64_t phys = tree_.is_in_physics_frame() ? tree_.get_physics_frame() : tree_.get_physics_frame() + 1;
  if (down) {
    // Strength follows every call, but the stamps below change only when the state flips, so
    // repeated presses do not count as new ones.
    a.strength = std::clamp(strength, 0.0f, 1.0f);
    if (!a.pressed) {
      a.pressed = true;
      a.ever_pressed = true;
      a.pressed_frame = frame;
      a.pressed_physics = phys;
    }
  } else if (a.pressed) {
    a.pressed = false;
    a.strength = 0.0f;
    a.ever_released = true;
    a.released_frame = frame;
    a.released_physics = phys;
  }
}

// Adds no source, so a later release of a bound key that brings the count to 0 also ends this
// press.
void Input::action_press(const std::string& action, float strength) { set_action(actions_[action], true, strength); }

void Input::action_release(const std::string& action) {
  auto it = actions_.find(action);
  if (it != actions_.end()) {
    // Drops the bound inputs still held, so the release takes effect at once; their own later
    // releases then find the count at 0.
    it->second.sources = 0;
    set_action(it->second, false, 0.0f);
  }
}

bool Input::is_action_event(const InputEvent& e, const std::string& action, bool pressed) const {
  if (e.pressed != pressed || e.echo) return false;
  // An ACTION event matches by name alone; the action need not be registered.
  if (e.type == InputEvent::Type::ACTION) return e.action == action;
  auto it = actions_.find(action);
  if (it == actions_.end()) return false;
  for (const auto& b : it->second.bindings) {
    if (e.type == InputEvent::Type::KEY && b.kind == Binding::Kind::KEY && b.code == e.keycode) return true;
    if (e.type == InputEvent::Type::MOUSE_BUTTON && b.kind == Binding::Kind::MOUSE &&
        b.code == static_cast<int>(e.button))
      return true;
  }
  return false;
}

bool Input::is_key_pressed(int keycode) const {
  auto it = keys_.find(keycode);
  return it != keys_.end() && it->second;
}

bool Input::is_mouse_button_pressed(MouseButton b) const {
  auto it = mouse_.find(static_cast<int>(b));
  return it != mouse_.end() && it->second;
}

bool Input::is_anything_pressed() const {
  auto held = [](const auto& entry) { return entry.second; };
  // Released keys stay in the maps as false, so the values are tested, not whether the maps are
  // empty.
  return std::any_of(keys_.begin(), keys_.end(), held) || std::any_of(mouse_.begin(), mouse_.end(), held);
}

void Input::push_event(const InputEvent& e) { queue_.push_back(e); }

void Input::_begin_frame() { in_frame_ = true; }

void Input::_flush_events() {
  // Handlers may push events while this loop runs. Those land in the emptied member queue and wait
  // for the next flush, and the loop's iterators stay valid.
  auto events = std::move(queue_);
  queue_.clear();
  for (auto& e : events) parse_input_event(e);
}

void Input::update_actions(const InputEvent& e) {
  Binding::Kind kind;
  int code;
  if (e.type == InputEvent::Type::KEY) {
    if (e.echo) return;
    kind = Binding::Kind::KEY;
    code = e.keycode;
    // Recorded even when no action is bound to the key, since is_key_pressed reads this map.
    keys_[code] = e.pressed;
  } else if (e.type == InputEvent::Type::MOUSE_BUTTON) {
    kind = Binding::Kind::MOUSE;
    code = static_cast<int>(e.button);
    mouse_[code] = e.pressed;
    mouse_position_ = e.position;
  } else if (e.type == InputEvent::Type::MOUSE_MOTION) {
    mouse_position_ = e.position;
    return;
  } else if (e.type == InputEvent::Type::ACTION) {
    set_action(actions_[e.action], e.pressed, e.strength);
    return;
  } else if (e.type == InputEvent::Type::ACCELEROMETER) {
    accelerometer_ = e.motion;
    return;
  } else if (e.type == InputEvent::Type::GYROSCOPE) {
    gyroscope_ = e.motion;
    return;
  } else {
    return;
  }
  for (auto& [name, a] : actions_) {
    for (auto& b : a.bindings) {
      if (b.kind != kind || b.code != code) continue;
      if (e.pressed) {
        // With W and UP bound to one action, pressing both counts 1, 2. Releasing W leaves 1 and
        // the action stays pressed; releasing UP reaches 0 and releases it.
        ++a.sources;
        set_action(a, true, 1.0f);
      } else {
        // The floor covers a release whose press was not counted, such as a key bound while it was
        // already held.
        a.sources = std::max(0, a.sources - 1);
        if (a.sources == 0) set_action(a, false, 0.0f);
      }
    }
  }
}

namespace {
// Topmost (last drawn) first: children in reverse order, then the parent;
// subtrees without a node that takes input are passed by.
void collect_input_takers(Node* n, std::vector<NodeRef<Node>>& out) {
  // The count includes the node itself, so a count equal to its own share means no descendant
  // takes input and the children need no visit.
  if (n->walk_count(Node::WALK_INPUT) != (n->is_processing_input() ? 1u : 0u))
    for (int i = n->get_child_count() - 1; i >= 0; --i)
      if (n->child_walked(i, Node::WALK_INPUT)) collect_input_takers(n->get_child(i), out);
  if (n->is_processing_input()) out.emplace_back(n);
}
}  // namespace

void Input::dispatch(InputEvent& e) {
  std::vector<NodeRef<Node>> order;
  // The order is fixed before any handler runs. Handlers may remove nodes, hence the check of each
  // reference before its call, and nodes added meanwhile do not get this event.
  collect_input_takers(tree_.get_root(), order);
  for (auto& r : order) {
    if (e.handled) break;
    if (Node* n = r.get(); n && n->is_inside_tree()) n->_input(e);
  }
  if (!e.handled && gui_dispatch) gui_dispatch(e);
  for (auto& r : order) {
    if (e.handled) break;
    if (Node* n = r.get(); n && n->is_inside_tree()) n->_unhandled_input(e);
  }
}

void Input::parse_input_event(InputEvent e) {
  // Runs before dispatch, so marking an event handled does not keep it from changing action state.
  // `e` is a copy, and its handled flag is shared by the passes and the signal.
  update_actions(e);
  dispatch(e);
  event_dispatched.emit(e);
}

}  // namespace vz
