#pragma once
// A whole game client for the live window tests: the real services and
// scenes in one tree, with the pilot's input as key presses, typed text,
// clicks and held actions, and the server's picture from the snapshots.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/variant.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/services.h"
#include "tests/gl/gl_support.h"

namespace gl_support {

struct LiveClient {
  LiveClient() {
    tree.os().quiet = true;
    tree.os().window_size = {1280, 720};
    game::add_default_input_actions(tree.input());
    game::register_all_scenes(tree.scenes());
    game::add_global_services(tree);
    gm = tree.service<game::GameManager>();
    net = tree.service<game::NetworkManager>();
  }
  game::Arena* arena() const { return dynamic_cast<game::Arena*>(gm->current_arena.get()); }
  game::BaseShip* ship() const { return arena() ? arena()->get_local_player() : nullptr; }
  int id() const { return net->local_peer_id; }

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
  // The server's latest record of a player's ship, from the snapshots.
  const vz::Variant* server_record(int player_id) const {
    if (net->state_buffer.empty()) return nullptr;
    const vz::Variant& players = net->state_buffer.back()["players"];
    auto it = players.find(std::to_string(player_id));
    return it == players.end() ? nullptr : &*it;
  }

  vz::SceneTree tree;
  game::GameManager* gm = nullptr;
  game::NetworkManager* net = nullptr;
};

}  // namespace gl_support
