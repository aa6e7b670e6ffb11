/*
 * Defines the one record that carries every kind of input, with the key and button codes it uses.
 * `type` decides which of the other fields mean something; the rest keep their defaults. Input's
 * dispatch passes one event by reference from handler to handler and stops once `handled` is set.
 */
#pragma once
#include <string>

#include <glm/glm.hpp>

namespace vz {

// Key codes follow GLFW's numbering (printable keys are their ASCII upper case).
namespace keys {
constexpr int SPACE = 32, APOSTROPHE = 39, COMMA = 44, MINUS = 45, PERIOD = 46, SLASH = 47;
constexpr int K0 = 48, K1 = 49, K2 = 50, K9 = 57, SEMICOLON = 59, EQUAL = 61;
constexpr int A = 65, B = 66, C = 67, D = 68, E = 69, F = 70, G = 71, H = 72, I = 73, J = 74, K = 75, L = 76,
              M = 77, N = 78, O = 79, P = 80, Q = 81, R = 82, S = 83, T = 84, U = 85, V = 86, W = 87, X = 88,
              Y = 89, Z = 90;
constexpr int GRAVE = 96, ESCAPE = 256, ENTER = 257, TAB = 258, BACKSPACE = 259, INSERT = 260, DELETE = 261;
constexpr int RIGHT = 262, LEFT = 263, DOWN = 264, UP = 265, PAGE_UP = 266, PAGE_DOWN = 267, HOME = 268, END = 269;
constexpr int F1 = 290, F11 = 300, KP_ENTER = 335, LEFT_SHIFT = 340, LEFT_CONTROL = 341, LEFT_ALT = 342,
              RIGHT_SHIFT = 344, RIGHT_CONTROL = 345;
}  // namespace keys

// Stored as an int beside key codes in Input's bindings, where the binding's kind keeps the two
// ranges apart.
enum class MouseButton { NONE = 0, LEFT = 1, RIGHT = 2, MIDDLE = 3, WHEEL_UP = 4, WHEEL_DOWN = 5 };

struct InputEvent {
  enum class Type { KEY, CHAR, MOUSE_BUTTON, MOUSE_MOTION, SCREEN_TOUCH, SCREEN_DRAG, ACTION, ACCELEROMETER, GYROSCOPE };
  Type type = Type::KEY;
  bool pressed = false;
  bool echo = false;
  int keycode = 0;
  unsigned int codepoint = 0;  // CHAR events
  MouseButton button = MouseButton::NONE;
  glm::vec2 position{0.0f};
  // For SCREEN_DRAG, the step since the finger's last position: from (10, 10) to (13, 8) gives (3,
  // -2).
  glm::vec2 relative{0.0f};
  glm::vec3 motion{0.0f};  // sensor readings
  int index = 0;           // finger index for touch
  float strength = 1.0f;   // ACTION events
  std::string action;      // ACTION events
  bool handled = false;

  // Ignores `pressed` and `echo`, so releases and repeats match too.
  bool is_key(int key) const { return type == Type::KEY && keycode == key; }
};

}  // namespace vz
