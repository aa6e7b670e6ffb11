#pragma once
// Named input actions over keyboard and mouse bindings, plus the event
// router. Events are queued (by the window backend or by tests) and flushed
// at the start of each frame: actions update first, then nodes see the
// event through `_input` (topmost first) and, if nobody handled it,
// `_unhandled_input`. An overlay that marks an event handled keeps it from
// the widgets and the game below.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/input/input_event.h"

namespace vz {

class SceneTree;

class Input {
 public:
  explicit Input(SceneTree& tree);

  struct Binding {
    enum class Kind { KEY, MOUSE } kind = Kind::KEY;
    int code = 0;
  };

  void add_action(const std::string& action);
  bool has_action(const std::string& action) const { return actions_.count(action) > 0; }
  void bind_key(const std::string& action, int keycode);
  void bind_mouse(const std::string& action, MouseButton button);
  void clear_bindings(const std::string& action);

  bool is_action_pressed(const std::string& action) const;
  bool is_action_just_pressed(const std::string& action) const;
  bool is_action_just_released(const std::string& action) const;
  float get_action_strength(const std::string& action) const;
  float get_axis(const std::string& negative, const std::string& positive) const;

  // Direct presses (touch buttons, tests).
  void action_press(const std::string& action, float strength = 1.0f);
  void action_release(const std::string& action);

  // Whether `e` is a press (or release) of an input bound to `action`, or an
  // ACTION event of that name; echoes of held keys do not count.
  bool is_action_event(const InputEvent& e, const std::string& action, bool pressed = true) const;

  bool is_key_pressed(int keycode) const;
  bool is_mouse_button_pressed(MouseButton b) const;
  // Whether any key or mouse button is held down now.
  bool is_anything_pressed() const;
  glm::vec2 get_mouse_position() const { return mouse_position_; }

  // Queues an event for the next frame.
  void push_event(const InputEvent& e);
  // Handles an event now (actions, then the node tree).
  void parse_input_event(InputEvent e);

  // Sensor readings injected by the platform.
  glm::vec3 get_accelerometer() const { return accelerometer_; }
  glm::vec3 get_gyroscope() const { return gyroscope_; }
  void set_accelerometer(const glm::vec3& v) { accelerometer_ = v; }
  void set_gyroscope(const glm::vec3& v) { gyroscope_ = v; }

  // Every event after the tree saw it (for facilities such as the UI layer).
  Signal<InputEvent&> event_dispatched;
  // The GUI layer: runs after the `_input` pass and before
  // `_unhandled_input`, and marks the events its controls take handled.
  std::function<void(InputEvent&)> gui_dispatch;

  // Called by the tree.
  void _begin_frame();
  void _end_frame() { in_frame_ = false; }
  void _flush_events();

 private:
  struct ActionState {
    std::vector<Binding> bindings;
    bool pressed = false;
    float strength = 0.0f;
    int sources = 0;  // how many bound inputs hold it down
    uint64_t pressed_frame = 0, pressed_physics = 0;
    uint64_t released_frame = 0, released_physics = 0;
    bool ever_pressed = false, ever_released = false;
  };
  void set_action(ActionState& a, bool down, float strength);
  void update_actions(const InputEvent& e);
  void dispatch(InputEvent& e);

  SceneTree& tree_;
  std::map<std::string, ActionState> actions_;
  std::vector<InputEvent> queue_;
  std::map<int, bool> keys_;
  std::map<int, bool> mouse_;
  glm::vec2 mouse_position_{0.0f};
  glm::vec3 accelerometer_{0.0f};
  glm::vec3 gyroscope_{0.0f};
  bool in_frame_ = false;
};

}  // namespace vz
