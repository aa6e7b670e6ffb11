#pragma once
// Turns a GLFW window's keyboard, text and mouse callbacks into InputEvents
// queued on the tree's Input. It takes the window's user pointer.
#include <glm/glm.hpp>

struct GLFWwindow;

namespace vz {

class Input;

class GlfwInput {
 public:
  GlfwInput(GLFWwindow* window, Input& input);
  ~GlfwInput();
  GlfwInput(const GlfwInput&) = delete;
  GlfwInput& operator=(const GlfwInput&) = delete;

  Input& input;
  GLFWwindow* window;
  // The pointer as of the last motion event (in framebuffer pixels); button
  // events carry it, since asking the server gives where it is now.
  glm::vec2 cursor{0.0f};
};

}  // namespace vz
