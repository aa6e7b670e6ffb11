#pragma once
// The game client of the live window tests, with the pilot's input as key
// presses, typed text, clicks and held actions.
#include <string>

#include <glm/glm.hpp>

#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "tests/gl/gl_support.h"
#include "tests/support/game_client.h"

namespace gl_support {

struct LiveClient : testing_support::GameClient {
  void key(int code) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    tree.input().push_event(e);
    e.pressed = false;
    tree.input().push_event(e);
  }
  void type(const std::string& text) {
    for (char ch : text) {
      vz::InputEvent e;
      e.type = vz::InputEvent::Type::CHAR;
      e.codepoint = static_cast<unsigned char>(ch);
      tree.input().push_event(e);
    }
  }
  void click_at(glm::vec2 at) { gl_support::left_click(tree.input(), at); }
  // Holds an input action down or lets it go, as a pilot's key would.
  void hold(const char* action, bool down) {
    if (down && !tree.input().is_action_pressed(action)) tree.input().action_press(action);
    if (!down && tree.input().is_action_pressed(action)) tree.input().action_release(action);
  }
};

}  // namespace gl_support
