#pragma once
// The galaxy directory and joining: the two official galaxies plus those the
// account service lists, creation through the service, the game-server
// address of each galaxy (cached), and the connection to it through the
// multiplayer service.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "resources/galaxy_data/galaxy_data.h"

namespace game {

class APIClient;
class ServerJoiner;

class GalaxyManager : public vz::Node {
 public:
  static constexpr const char* SERVICE_NAME = "GalaxyManager";
  static constexpr int DEFAULT_GAME_PORT = 7777;
  // The connection wait: 100 checks, 0.1 s apart.
  static constexpr int CONNECT_WAIT_TICKS = 100;
  static constexpr double CONNECT_TICK_SECONDS = 0.1;

  using GalaxyPtr = std::shared_ptr<GalaxyData>;
  using GalaxyList = std::vector<GalaxyPtr>;

  struct ServerAddresses {
    std::string production;
    std::string development;
  };
  // The fixed addresses of the official galaxies; empty for other ids.
  static ServerAddresses official_servers(const std::string& galaxy_id);

  struct CreateResult {
    GalaxyPtr galaxy;
    std::string error;
  };

  // A parsed "host:port" address. Hosts with "/", "@", whitespace or control
  // characters, and ports that are not a number from 1 to 65535, are refused.
  struct HostPort {
    bool ok = false;
    std::string host;
    int port = DEFAULT_GAME_PORT;
  };
  static HostPort parse_server_address(const std::string& address);

  GalaxyManager();

  GalaxyPtr current_galaxy;
  GalaxyList available_galaxies;
  bool is_connected = false;

  vz::Signal<GalaxyList> galaxy_list_updated;
  vz::Signal<GalaxyPtr> galaxy_joined;
  vz::Signal<> galaxy_left;
  vz::Signal<GalaxyPtr> galaxy_created;
  vz::Signal<std::string> connection_failed;
  vz::Signal<std::string, std::string> player_joined;
  vz::Signal<std::string, std::string> player_left;
  vz::Signal<GalaxyPtr> galaxy_info_updated;

  // The awaitables take their texts by value: a task runs after its call
  // has returned.
  vz::Task<> refresh_galaxy_list();
  const GalaxyList& get_galaxy_list() const { return available_galaxies; }
  GalaxyPtr get_current_galaxy() const { return current_galaxy; }
  GalaxyPtr get_galaxy_by_id(const std::string& galaxy_id) const;

  vz::Task<CreateResult> create_galaxy_with_error(std::string name, std::string description,
                                                  bool is_public = true, int galaxy_type = GalaxyData::STANDARD,
                                                  std::string password = "");
  vz::Task<GalaxyPtr> create_galaxy(std::string name, std::string description, bool is_public = true,
                                    int galaxy_type = GalaxyData::STANDARD, std::string password = "");

  vz::Task<bool> join_galaxy(std::string galaxy_id, std::string password = "");
  void leave_galaxy();
  vz::Task<bool> quick_join();
  vz::Task<bool> join_practice();

  // Hands the joined galaxy to the game manager, when there is one; the
  // lobby calls it on `galaxy_joined`. False when nothing took it.
  bool enter_joined_galaxy();

  void clear_server_address_cache(const std::string& galaxy_id = "");
  bool has_cached_address(const std::string& galaxy_id) const { return _address_cache.count(galaxy_id) > 0; }
  Variant get_status_summary() const;

  void _on_remote_player_joined(const std::string& player_id, const std::string& player_name);
  void _on_remote_player_left(const std::string& player_id, const std::string& player_name);

  vz::Task<std::string> _get_server_address(std::string galaxy_id);
  vz::Task<bool> _connect_to_galaxy(GalaxyPtr galaxy);

 private:
  APIClient* _api() const;
  ServerJoiner* _joiner() const;
  bool _is_debug() const;

  GalaxyPtr _central;
  GalaxyPtr _practice;
  std::map<std::string, std::string> _address_cache;
};

}  // namespace game
