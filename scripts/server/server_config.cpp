#include "scripts/server/server_config.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/os/platform.h"

namespace game {

namespace {

struct IntRange {
  long long min;
  long long max;
};

// Whole numbers are written in decimal with an optional minus sign and
// nothing else: "80x", " 80" and "" are all refused.
bool parse_int(const std::string& text, long long& out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

bool in_range(long long v, IntRange r) { return v >= r.min && v <= r.max; }

constexpr IntRange PORT_RANGE{0, 65535};  // 0: the system picks a free port
constexpr IntRange MAX_PLAYERS_RANGE{1, 1024};
constexpr IntRange TICK_RATE_RANGE{ServerConfig::MIN_TICK_RATE, ServerConfig::MAX_TICK_RATE};
constexpr IntRange LOG_LEVEL_RANGE{0, 3};

enum class Kind { TEXT, SECRET, INT, FLOAT, BOOL };

struct FileKey {
  const char* section;
  const char* key;
  Kind kind;
  std::string ServerConfig::*text = nullptr;
  int ServerConfig::*whole = nullptr;
  double ServerConfig::*real = nullptr;
  bool ServerConfig::*flag = nullptr;
  IntRange range{0, 0};
};

FileKey text_key(const char* s, const char* k, std::string ServerConfig::*f, bool secret = false) {
  FileKey d{s, k, secret ? Kind::SECRET : Kind::TEXT};
  d.text = f;
  return d;
}
FileKey int_key(const char* s, const char* k, int ServerConfig::*f, IntRange r) {
  FileKey d{s, k, Kind::INT};
  d.whole = f;
  d.range = r;
  return d;
}
FileKey float_key(const char* s, const char* k, double ServerConfig::*f, IntRange r) {
  FileKey d{s, k, Kind::FLOAT};
  d.real = f;
  d.range = r;
  return d;
}
FileKey bool_key(const char* s, const char* k, bool ServerConfig::*f) {
  FileKey d{s, k, Kind::BOOL};
  d.flag = f;
  return d;
}

const std::vector<FileKey>& file_keys() {
  using C = ServerConfig;
  static const std::vector<FileKey> keys = {
      text_key("server", "name", &C::server_name),
      text_key("server", "description", &C::server_description),
      text_key("server", "region", &C::server_region),
      text_key("server", "password", &C::server_password, true),
      int_key("network", "port", &C::port, PORT_RANGE),
      int_key("network", "max_players", &C::max_players, MAX_PLAYERS_RANGE),
      int_key("network", "tick_rate", &C::tick_rate, TICK_RATE_RANGE),
      int_key("network", "timeout_seconds", &C::timeout_seconds, {1, 3600}),
      text_key("game", "default_mode", &C::default_game_mode),
      text_key("game", "default_map", &C::default_map),
      int_key("game", "match_duration", &C::match_duration, {1, 86400}),
      int_key("game", "warmup_duration", &C::warmup_duration, {0, 3600}),
      float_key("game", "respawn_time", &C::respawn_time, {0, 3600}),
      bool_key("game", "friendly_fire", &C::friendly_fire),
      bool_key("game", "auto_balance", &C::auto_balance_teams),
      bool_key("security", "rate_limit", &C::rate_limit_enabled),
      int_key("security", "max_input_rate", &C::max_input_rate, {1, 100000}),
      bool_key("security", "kick_cheaters", &C::kick_on_cheat_detect),
      bool_key("security", "require_auth", &C::require_auth),
      bool_key("api", "enabled", &C::api_enabled),
      text_key("api", "base_url", &C::api_base_url),
      text_key("api", "server_key", &C::api_server_key, true),
      int_key("logging", "level", &C::log_level, LOG_LEVEL_RANGE),
      bool_key("logging", "to_file", &C::log_to_file),
      text_key("logging", "file_path", &C::log_file_path),
      int_key("logging", "max_size_mb", &C::log_max_size_mb, {1, 1048576}),
      bool_key("rcon", "enabled", &C::rcon_enabled),
      int_key("rcon", "port", &C::rcon_port, PORT_RANGE),
      text_key("rcon", "password", &C::rcon_password, true),
  };
  return keys;
}

const char* const SECTIONS[] = {"server", "network", "game", "security", "api", "logging", "rcon"};

std::string format_real(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The account service gets the server key as a bearer token, so the base URL
// must be https; plain http is allowed only to this machine (development).
bool is_loopback_http(const std::string& url) {
  for (const char* prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    const std::string p = prefix;
    if (url.compare(0, p.size(), p) == 0 && (url.size() == p.size() || url[p.size()] == ':' || url[p.size()] == '/'))
      return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<ServerConfig> ServerConfig::load_from_args(vz::Platform& os) {
  return load_from_args(os.get_cmdline_args(), os);
}

std::shared_ptr<ServerConfig> ServerConfig::load_from_args(const std::vector<std::string>& args, vz::Platform& os) {
  std::string path = DEFAULT_FILE;
  bool named = false;
  for (const auto& a : args) {
    if (a.rfind("--config=", 0) == 0) {
      path = a.substr(9);
      named = true;
    }
  }
  std::shared_ptr<ServerConfig> config;
  // The default file is optional; a file the operator named must be there.
  if (named || vz::files::exists(path)) config = load_from_file(path, os);
  else config = std::make_shared<ServerConfig>();

  if (const char* key = std::getenv(API_KEY_ENV); key && *key) config->api_server_key = key;

  for (const auto& a : args) {
    if (a.rfind("--", 0) != 0) continue;
    std::string rest = a.substr(2);
    auto eq = rest.find('=');
    if (eq == std::string::npos) continue;
    config->apply_override(rest.substr(0, eq), rest.substr(eq + 1), os);
  }
  return config;
}

std::shared_ptr<ServerConfig> ServerConfig::load_from_file(const std::string& path, vz::Platform& os) {
  auto config = std::make_shared<ServerConfig>();
  auto text = vz::files::read_text(path);
  if (!text) {
    os.push_warning("Could not open config file: " + path + ", using defaults");
    return config;
  }
  vz::Variant root;
  std::string error;
  if (!vz::json::parse(*text, root, &error)) {
    os.push_error("Failed to parse config file: " + error);
    return config;
  }
  if (!root.is_object()) {
    os.push_error("Config file must contain a JSON object");
    return config;
  }
  config->apply_file(root, os);
  return config;
}

void ServerConfig::apply_override(const std::string& key, const std::string& value, vz::Platform& os) {
  auto whole = [&](int& field, IntRange range) {
    long long v = 0;
    if (parse_int(value, v) && in_range(v, range)) {
      field = static_cast<int>(v);
      return;
    }
    os.push_warning("Invalid value for --" + key + ": '" + value + "', keeping " + std::to_string(field));
  };
  if (key == "name") server_name = value;
  else if (key == "port") whole(port, PORT_RANGE);
  else if (key == "max-players") whole(max_players, MAX_PLAYERS_RANGE);
  else if (key == "mode") default_game_mode = value;
  else if (key == "map") default_map = value;
  else if (key == "password") server_password = value;
  else if (key == "api-key") api_server_key = value;
  else if (key == "log-level") whole(log_level, LOG_LEVEL_RANGE);
  else if (key == "tick-rate") whole(tick_rate, TICK_RATE_RANGE);
}

void ServerConfig::apply_file(const vz::Variant& root, vz::Platform& os) {
  for (const char* section : SECTIONS) {
    auto it = root.find(section);
    if (it != root.end() && !it->is_object())
      os.push_warning(std::string("Config file section \"") + section + "\" must be an object, ignoring it");
  }
  for (const FileKey& d : file_keys()) {
    auto sec = root.find(d.section);
    if (sec == root.end() || !sec->is_object()) continue;
    auto it = sec->find(d.key);
    if (it == sec->end()) continue;
    const vz::Variant& v = *it;
    const std::string where = std::string("Invalid value for \"") + d.section + "\" \"" + d.key + "\" in config file";
    switch (d.kind) {
      case Kind::TEXT:
      case Kind::SECRET:
        if (v.is_string()) {
          this->*d.text = v.get<std::string>();
        } else {
          os.push_warning(where + " (expected text), keeping " +
                          (d.kind == Kind::SECRET ? std::string("the default") : "\"" + this->*d.text + "\""));
        }
        break;
      case Kind::INT: {
        // Whole-number fields take any JSON number, cut to a whole number.
        bool ok = v.is_number() && std::isfinite(v.get<double>());
        double n = ok ? std::trunc(v.get<double>()) : 0.0;
        if (ok && n >= static_cast<double>(d.range.min) && n <= static_cast<double>(d.range.max)) {
          this->*d.whole = static_cast<int>(n);
        } else {
          os.push_warning(where + " (expected a whole number from " + std::to_string(d.range.min) + " to " +
                          std::to_string(d.range.max) + "), keeping " + std::to_string(this->*d.whole));
        }
        break;
      }
      case Kind::FLOAT: {
        bool ok = v.is_number() && std::isfinite(v.get<double>());
        double n = ok ? v.get<double>() : 0.0;
        if (ok && n >= static_cast<double>(d.range.min) && n <= static_cast<double>(d.range.max)) {
          this->*d.real = n;
        } else {
          os.push_warning(where + " (expected a number from " + std::to_string(d.range.min) + " to " +
                          std::to_string(d.range.max) + "), keeping " + format_real(this->*d.real));
        }
        break;
      }
      case Kind::BOOL:
        if (v.is_boolean()) this->*d.flag = v.get<bool>();
        else os.push_warning(where + " (expected true or false), keeping " + (this->*d.flag ? "true" : "false"));
        break;
    }
  }

  if (!api_base_url.empty() && api_base_url.rfind("https://", 0) != 0) {
    if (is_loopback_http(api_base_url)) {
      os.push_warning("API base URL uses plain http on this machine: " + api_base_url);
    } else {
      ServerConfig defaults;
      os.push_warning("API base URL must use https, keeping " + defaults.api_base_url);
      api_base_url = defaults.api_base_url;
    }
  }

  // The rotation needs at least one entry of each; a bad list is dropped whole.
  auto rotation = [&](const char* key, std::vector<std::string>& field) {
    auto it = root.find(key);
    if (it == root.end()) return;
    std::vector<std::string> list;
    bool ok = it->is_array();
    if (ok) {
      for (const auto& e : *it) {
        if (!e.is_string() || e.get<std::string>().empty()) {
          ok = false;
          break;
        }
        list.push_back(e.get<std::string>());
      }
    }
    if (!ok) {
      os.push_warning(std::string("Invalid value for \"") + key +
                      "\" in config file (expected a list of names), keeping the default rotation");
    } else if (list.empty()) {
      os.push_warning(std::string("\"") + key + "\" in config file is empty, keeping the default rotation");
    } else {
      field = std::move(list);
    }
  };
  rotation("maps", map_rotation);
  rotation("modes", mode_rotation);
}

std::string ServerConfig::config_text() const {
  std::string s;
  s += "=== Server Configuration ===\n";
  s += "Name: " + server_name + "\n";
  s += "Port: " + std::to_string(port) + "\n";
  s += "Max Players: " + std::to_string(max_players) + "\n";
  s += "Game Mode: " + default_game_mode + "\n";
  s += "Map: " + default_map + "\n";
  s += "Tick Rate: " + std::to_string(tick_rate) + " Hz\n";
  s += std::string("API: ") + (api_enabled ? "enabled" : "disabled") + "\n";
  s += std::string(28, '=') + "\n";
  return s;
}

void ServerConfig::print_config() const {
  std::fputs(config_text().c_str(), stdout);
  std::fflush(stdout);
}

vz::Variant ServerConfig::to_dict() const {
  vz::Variant d = vz::Variant::object();
  d["server"] = {{"name", server_name}, {"description", server_description}, {"region", server_region}};
  d["network"] = {{"port", port}, {"max_players", max_players}, {"tick_rate", tick_rate}};
  d["game"] = {{"default_mode", default_game_mode},
               {"default_map", default_map},
               {"match_duration", match_duration},
               {"friendly_fire", friendly_fire}};
  d["maps"] = map_rotation;
  d["modes"] = mode_rotation;
  return d;
}

}  // namespace game
