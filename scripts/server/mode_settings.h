#pragma once
// Game-mode names in the server's settings must name a mode the server can
// play: an unknown default is warned about and the default kept, unknown
// rotation entries are dropped with a warning.
namespace vz {
class Platform;
}

namespace game {

class ServerConfig;

void enforce_known_modes(ServerConfig& config, vz::Platform& os);

}  // namespace game
