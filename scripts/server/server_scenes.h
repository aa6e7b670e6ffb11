#pragma once
// The server scene "scenes/server/server": the dedicated server with its
// remote console "RCON" and command console "Console" as siblings.
namespace vz {
class SceneRegistry;
}

namespace game {

void register_server_scenes(vz::SceneRegistry& registry);

}  // namespace game
