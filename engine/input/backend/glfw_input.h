#pragma once
// Turns a GLFW window's keyboard, text and mouse callbacks into InputEvents
// queued on the tree's Input.
struct GLFWwindow;

namespace vz {

class Input;

// The window's user pointer must stay free for this (it holds the target).
void install_glfw_input(GLFWwindow* window, Input& input);

}  // namespace vz
