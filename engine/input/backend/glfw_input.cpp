/*
 * Turns GLFW callbacks, and in the browser the canvas touch events, into input events or touch
 * contacts. The constructor stores the object in the window's user pointer, through which the GLFW
 * callbacks find it again; the browser's touch callback gets it as user data. Cursor motion keeps
 * the last position in framebuffer pixels, which button and wheel events then reuse. The
 * destructor unhooks everything through the window, so the window must outlive the object.
 */
#include "engine/render/backend/gl.h"
#include <GLFW/glfw3.h>

#include "engine/input/backend/glfw_input.h"

#include "engine/input/input.h"
#include "engine/input/input_event.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

namespace vz {

namespace {

// The user pointer must stay a GlfwInput while the callbacks are set; other code storing something
// else there would break this cast.
GlfwInput* state(GLFWwindow* w) { return static_cast<GlfwInput*>(glfwGetWindowUserPointer(w)); }
Input* target(GLFWwindow* w) { return &state(w)->input; }

// Cursor positions arrive in window units; the UI works in framebuffer pixels.
glm::vec2 to_pixels(GLFWwindow* w, double x, double y) {
  int ww = 1, wh = 1, fw = 1, fh = 1;
  glfwGetWindowSize(w, &ww, &wh);
  glfwGetFramebufferSize(w, &fw, &fh);
  // A window 800 wide with a framebuffer 1600 wide maps x = 100 to 200. The max keeps a window of
  // zero size from dividing by zero.
  return {static_cast<float>(x) * fw / std::max(1, ww), static_cast<float>(y) * fh / std::max(1, wh)};
}

glm::vec2 cursor(GLFWwindow* w) { return state(w)->cursor; }

void on_key(GLFWwindow* w, int key, int, int action, int) {
  if (key == GLFW_KEY_UNKNOWN) return;
  InputEvent e;
  e.type = InputEvent::Type::KEY;
  e.keycode = key;
  // A held key repeats as pressed with echo set, so handlers can tell it from the first press.
  e.pressed = action != GLFW_RELEASE;
  e.echo = action == GLFW_REPEAT;
  target(w)->push_event(e);
}

void on_char(GLFWwindow* w, unsigned int cp) {
  InputEvent e;
  e.type = InputEvent::Type::CHAR;
  e.codepoint = cp;
  e.pressed = true;
  target(w)->push_event(e);
}

void on_mouse_button(GLFWwindow* w, int button, int action, int) {
  InputEvent e;
  e.type = InputEvent::Type::MOUSE_BUTTON;
  switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT: e.button = MouseButton::LEFT; break;
    case GLFW_MOUSE_BUTTON_RIGHT: e.button = MouseButton::RIGHT; break;
    case GLFW_MOUSE_BUTTON_MIDDLE: e.button = MouseButton::MIDDLE; break;
    // Other buttons are dropped before anything is pushed.
    default: return;
  }
  e.pressed = action == GLFW_PRESS;
  e.position = cursor(w);
  // Here the left button acts as contact 0 and skips the push below; the right and middle buttons
  // still go out as mouse events.
  if (state(w)->touch_from_mouse && e.button == MouseButton::LEFT) {
    if (e.pressed)
      state(w)->touch.touch_down(0, e.position);
    else
      state(w)->touch.touch_up(0, e.position);
    return;
  }
  target(w)->push_event(e);
}

void on_cursor(GLFWwindow* w, double x, double y) {
  InputEvent e;
  e.type = InputEvent::Type::MOUSE_MOTION;
  e.position = to_pixels(w, x, y);
  // Must come before the stored cursor is overwritten, or the relative motion would be zero.
  e.relative = e.position - state(w)->cursor;
  state(w)->cursor = e.position;
  if (state(w)->touch_from_mouse) state(w)->touch.touch_move(0, e.position);
  target(w)->push_event(e);
}

void on_scroll(GLFWwindow* w, double, double dy) {
  if (dy == 0.0) return;
  InputEvent e;
  e.type = InputEvent::Type::MOUSE_BUTTON;
  e.button = dy > 0 ? MouseButton::WHEEL_UP : MouseButton::WHEEL_DOWN;
  e.position = cursor(w);
  e.strength = static_cast<float>(std::abs(dy));
  // A wheel has no release of its own, so each scroll pushes a press and a release. A dy of -2
  // gives WHEEL_DOWN with strength 2.
  e.pressed = true;
  target(w)->push_event(e);
  e.pressed = false;
  target(w)->push_event(e);
}

#ifdef __EMSCRIPTEN__
// The page's touch contacts, from the browser's touch events on the canvas
// (the window toolkit there reports none). Handled events are not turned
// into mouse clicks by the browser as well.
EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* self = static_cast<GlfwInput*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The browser also lists contacts that did not cause this event; those are skipped.
    if (!t.isChanged) continue;
    const glm::vec2 at = to_pixels(self->window, static_cast<double>(t.targetX), static_cast<double>(t.targetY));
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART: self->touch.touch_down(t.identifier, at); break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE: self->touch.touch_move(t.identifier, at); break;
      // Covers both touchend and touchcancel, so a cancelled contact is lifted too and does not
      // stay down.
      default: self->touch.touch_up(t.identifier, at); break;
    }
  }
  return EM_TRUE;
}
#endif

}  // namespace

GlfwInput::GlfwInput(GLFWwindow* w, Input& in, bool touch_mouse)
    : input(in), window(w), touch(in), touch_from_mouse(touch_mouse) {
  // Reads the real position now, so the first motion event is relative to it and not to the
  // origin.
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  cursor = to_pixels(window, x, y);
  // Set before the callbacks are registered, because they dereference it.
  glfwSetWindowUserPointer(window, this);
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetMouseButtonCallback(window, on_mouse_button);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetScrollCallback(window, on_scroll);
#ifdef __EMSCRIPTEN__
  emscripten_set_touchstart_callback("#canvas", this, EM_TRUE, on_touch);
  emscripten_set_touchmove_callback("#canvas", this, EM_TRUE, on_touch);
  emscripten_set_touchend_callback("#canvas", this, EM_TRUE, on_touch);
  emscripten_set_touchcancel_callback("#canvas", this, EM_TRUE, on_touch);
#endif
}

GlfwInput::~GlfwInput() {
#ifdef __EMSCRIPTEN__
  emscripten_set_touchstart_callback("#canvas", nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback("#canvas", nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback("#canvas", nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback("#canvas", nullptr, EM_TRUE, nullptr);
#endif
  glfwSetKeyCallback(window, nullptr);
  glfwSetCharCallback(window, nullptr);
  glfwSetMouseButtonCallback(window, nullptr);
  glfwSetCursorPosCallback(window, nullptr);
  glfwSetScrollCallback(window, nullptr);
  // Cleared last, once no callback is left that would read it.
  glfwSetWindowUserPointer(window, nullptr);
}

}  // namespace vz
