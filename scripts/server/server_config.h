#pragma once
// Every setting of the dedicated server: defaults, then "server.cfg" (a JSON
// object of sections), then the environment, then "--key=value" arguments.
// Each setting is one row of a table (server_config.cpp): its file section
// and key, its command-line flag, default, range and help. The parser, the
// flags, the banner, the help text and the shipped example all come from it.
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

  // One row of the settings table, as the help text and the tests see it.
  struct SettingInfo {
    std::string section;  // file section; "" for a top-level key
    std::string key;      // key in the file; "" when the file does not hold it
    std::string flag;     // "--flag=" name without the dashes; "" when none
    std::string kind;     // "text", "secret", "whole number", "number", "true/false", "list"
    std::string range;    // "1-1000", "" when any value of the kind goes
    std::string help;
    std::string default_json;  // what a fresh configuration holds, as JSON (secrets: "")
    bool no_effect = false;     // read and kept, but nothing acts on it yet
  };
  static std::vector<SettingInfo> settings();
  // Names of the game modes the server can load.
  static const std::vector<std::string>& known_modes();
  // The account service's address when nothing sets it: the local
  // development service in debug and developer builds, as the client does.
  static std::string default_api_base_url();
  static std::string production_api_base_url();

  ServerConfig();

  // server
  std::string server_name;
  std::string server_description;
  std::string server_region;
  std::string server_password;
  // network
  int port = 0;
  int max_players = 0;
  int tick_rate = 0;
  int timeout_seconds = 0;
  // game
  std::string default_game_mode;
  std::string default_map;
  int match_duration = 0;
  int warmup_duration = 0;
  double respawn_time = 0.0;
  bool friendly_fire = false;
  bool auto_balance_teams = false;
  // security
  bool rate_limit_enabled = false;
  int max_input_rate = 0;
  int max_chat_rate = 0;
  bool kick_on_cheat_detect = false;
  bool require_auth = false;
  int max_pending_auth = 0;
  int max_pending_per_address = 0;
  // api
  bool api_enabled = false;
  std::string api_base_url;
  std::string api_server_key;
  // logging
  int log_level = 0;
  bool log_to_file = false;
  std::string log_file_path;
  int log_max_size_mb = 0;
  // rcon
  bool rcon_enabled = false;
  int rcon_port = 0;
  std::string rcon_password;
  // rotation
  std::vector<std::string> map_rotation;
  std::vector<std::string> mode_rotation;
  // Fixed, not settings: the server always rotates, and the physics and sync
  // rates are the engine's.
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

  // Applies one "--key=value" override (key without the dashes). An unknown
  // key is warned about by name and ignored; a bad value is reported and
  // changes nothing.
  void apply_override(const std::string& key, const std::string& value, vz::Platform& os);
  // Applies the sections of a parsed configuration file.
  void apply_file(const vz::Variant& root, vz::Platform& os);

  // The banner printed at start; it never shows a password or the key.
  std::string config_text() const;
  void print_config() const;
  vz::Variant to_dict() const;
  // Every flag and file key with its range, default and help ("--help").
  static std::string help_text();
  // The configuration file holding every file key at its release default:
  // what deploy/server.cfg.example ships.
  static vz::Variant example_file();
};

}  // namespace game
