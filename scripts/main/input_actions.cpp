/*
 * Ties the game's action names to their default keys and mouse buttons, so that the rest of the
 * code asks for an action and not for a device. Binding a second input to a name adds an
 * alternative to the first.
 */
#include "scripts/main/input_actions.h"

#include "engine/input/input.h"
#include "engine/input/input_event.h"

namespace game {

void add_default_input_actions(vz::Input& input) {
  input.bind_key("thrust", vz::keys::W);
  input.bind_key("thrust", vz::keys::UP);
  input.bind_key("reverse", vz::keys::S);
  input.bind_key("reverse", vz::keys::DOWN);
  input.bind_key("rotate_left", vz::keys::A);
  input.bind_key("rotate_left", vz::keys::LEFT);
  input.bind_key("rotate_right", vz::keys::D);
  input.bind_key("rotate_right", vz::keys::RIGHT);
  input.bind_key("move_up", vz::keys::E);
  input.bind_key("move_down", vz::keys::Q);
  input.bind_key("fire_bullet", vz::keys::SPACE);
  input.bind_mouse("fire_bullet", vz::MouseButton::LEFT);
  input.bind_key("fire_bomb", vz::keys::LEFT_SHIFT);
  input.bind_mouse("fire_bomb", vz::MouseButton::RIGHT);
  input.bind_key("special_ability", vz::keys::F);
  input.bind_key("warp_speed", vz::keys::LEFT_CONTROL);
  input.bind_key("toggle_autopilot", vz::keys::P);
  input.bind_key("autopilot_speed_up", vz::keys::EQUAL);
  input.bind_key("autopilot_speed_down", vz::keys::MINUS);
  input.bind_key("toggle_console", vz::keys::TAB);
  input.bind_key("ui_accept", vz::keys::ENTER);
  input.bind_key("ui_accept", vz::keys::KP_ENTER);
  input.bind_key("ui_cancel", vz::keys::ESCAPE);
  // The up and down arrows are bound to thrust and reverse as well, so a press belongs to a flight
  // action and a menu action at once.
  input.bind_key("ui_up", vz::keys::UP);
  input.bind_key("ui_down", vz::keys::DOWN);
}

}  // namespace game
