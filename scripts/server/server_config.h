#pragma once
// Every setting of the dedicated server: defaults, then "server.cfg" (a JSON
// object of sections), then the environment, then "--key=value" arguments.
// Values are checked strictly: a bad one is reported and the previous value
// kept, so a typo never turns into port 0 or a zero tick rate.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/variant.h"

namespace vz {
class Platform;
}

namespace game {

class ServerConfig {
 public:
  static constexpr const char* DEFAULT_FILE = "server.cfg";
  // The server key may come from here instead of "--api-key", which every
  // process listing shows.
  static constexpr const char* API_KEY_ENV = "VIRIVEZIR_API_KEY";
  static constexpr int MIN_TICK_RATE = 1;
  static constexpr int MAX_TICK_RATE = 1000;

  // server
  std::string server_name = "Virivezir Server";
  std::string server_description = "Virivezir dedicated server";
  std::string server_region = "us-east";
  std::string server_password;
  // network
  int port = 7777;
  int max_players = 32;
  int tick_rate = 60;
  int timeout_seconds = 30;
  // game
  std::string default_game_mode = "deathmatch";
  std::string default_map = "arena_01";
  int match_duration = 600;
  int warmup_duration = 15;
  double respawn_time = 3.0;
  bool friendly_fire = true;
  bool auto_balance_teams = true;
  // security
  bool rate_limit_enabled = true;
  int max_input_rate = 64;
  bool kick_on_cheat_detect = true;
  bool require_auth = true;
  // api
  bool api_enabled = true;
  std::string api_base_url = std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/api";
  std::string api_server_key;
  // logging
  int log_level = 2;
  bool log_to_file = true;
  std::string log_file_path = "user://server.log";
  int log_max_size_mb = 100;
  // rcon
  bool rcon_enabled = false;
  int rcon_port = 7780;
  std::string rcon_password;
  // rotation
  std::vector<std::string> map_rotation{"arena_01", "arena_02", "arena_03"};
  std::vector<std::string> mode_rotation{"deathmatch", "ctf", "turf"};
  bool auto_rotate = true;
  int physics_ticks_per_second = 60;
  int max_physics_steps = 8;
  double state_sync_interval = 0.05;

  // Defaults, the file ("server.cfg" or the last "--config="), the
  // environment's server key, then the overrides in command-line order.
  // Warnings and errors go to `os`'s warning and error output.
  static std::shared_ptr<ServerConfig> load_from_args(vz::Platform& os);
  static std::shared_ptr<ServerConfig> load_from_args(const std::vector<std::string>& args, vz::Platform& os);
  // Defaults, then the file at `path`.
  static std::shared_ptr<ServerConfig> load_from_file(const std::string& path, vz::Platform& os);

  // Applies one "--key=value" override (key without the dashes). Unknown
  // keys are ignored; a bad value is reported and changes nothing.
  void apply_override(const std::string& key, const std::string& value, vz::Platform& os);
  // Applies the sections of a parsed configuration file.
  void apply_file(const vz::Variant& root, vz::Platform& os);

  // The banner printed at start; it never shows a password or the key.
  std::string config_text() const;
  void print_config() const;
  vz::Variant to_dict() const;
};

}  // namespace game
