#pragma once
// Turns a GLFW window's keyboard, text and mouse callbacks into InputEvents
// queued on the tree's Input. It takes the window's user pointer.
// GLFW reports no touch contacts; on a window that stands in for a touch
// screen the left mouse button is finger 0, through the same TouchTracker a
// platform with real contacts uses. In a web page the browser's touch
// events on the canvas are the contacts.
#include <glm/glm.hpp>

#include "engine/input/touch_tracker.h"

struct GLFWwindow;

namespace vz {

class Input;

class GlfwInput {
 public:
  GlfwInput(GLFWwindow* window, Input& input, bool touch_from_mouse = false);
  ~GlfwInput();
  GlfwInput(const GlfwInput&) = delete;
  GlfwInput& operator=(const GlfwInput&) = delete;

  Input& input;
  GLFWwindow* window;
  // The pointer as of the last motion event (in framebuffer pixels); button
  // events carry it, since asking the server gives where it is now.
  glm::vec2 cursor{0.0f};
  TouchTracker touch;
  bool touch_from_mouse = false;
};

}  // namespace vz
