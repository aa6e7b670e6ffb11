#include "scripts/server/server_scenes.h"

#include <memory>

#include "engine/core/node.h"
#include "engine/core/scene_registry.h"
#include "scripts/server/dedicated_server.h"
#include "scripts/server/rcon_server.h"
#include "scripts/server/server_console.h"

namespace game {

void register_server_scenes(vz::SceneRegistry& registry) {
  registry.add("scenes/server/server", [] {
    auto root = std::make_unique<vz::Node>("ServerScene");
    // The server starts first: its configuration banner comes before the
    // console's, and the remote console it starts is already in place.
    root->add_child(std::make_unique<DedicatedServer>());
    root->add_child(std::make_unique<RconServer>());
    root->add_child(std::make_unique<ServerConsole>());
    return root;
  });
}

}  // namespace game
