#include "scripts/services/services.h"

#include <memory>
#include <vector>

#include "engine/core/scene_tree.h"
#include "scripts/services/api_client.h"
#include "scripts/services/audio_manager.h"
#include "scripts/services/clan_manager.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/remote_logger.h"
#include "scripts/services/server_rpc_client.h"

namespace game {

void add_global_services(vz::SceneTree& tree) {
  // All services are in place before any starts; they then start in this
  // order. The logger takes lines from everyone's start-up; the relay
  // "Server" comes before the game manager, which subscribes to it.
  std::vector<std::unique_ptr<vz::Node>> services;
  services.push_back(std::make_unique<RemoteLogger>());
  services.push_back(std::make_unique<AudioManager>());
  // The account client starts before the profile and the clan service,
  // which subscribe to it.
  services.push_back(std::make_unique<APIClient>());
  services.push_back(std::make_unique<PlayerData>());
  services.push_back(std::make_unique<NetworkManager>());
  services.push_back(std::make_unique<ServerRpcClient>());
  services.push_back(std::make_unique<GameManager>());
  services.push_back(std::make_unique<GalaxyManager>());
  services.push_back(std::make_unique<ClanManager>());
  tree.get_root()->add_children(std::move(services));
}

}  // namespace game
