#pragma once
// A whole game client in one tree, as the launcher builds it: the pilot's
// input actions, every scene and the global services. Tests that join a
// real server drive it frame by frame.
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/core/variant.h"
#include "engine/os/platform.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/services.h"

namespace testing_support {

struct GameClient {
  GameClient() {
    tree.os().quiet = true;
    game::add_default_input_actions(tree.input());
    game::register_all_scenes(tree.scenes());
    game::add_global_services(tree);
    gm = tree.service<game::GameManager>();
    net = tree.service<game::NetworkManager>();
  }
  game::Arena* arena() const { return dynamic_cast<game::Arena*>(gm->current_arena.get()); }
  game::BaseShip* ship() const { return arena() ? arena()->get_local_player() : nullptr; }
  int id() const { return net->local_peer_id; }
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

}  // namespace testing_support
