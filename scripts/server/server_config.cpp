/*
 * Drives every server setting from one static table: each row ties a place in the JSON file, an
 * optional command-line flag, a default and limits to a member of ServerConfig. The constructor
 * fills the members from the row defaults; load_from_args then lays the file, the API key from the
 * environment and the flags over them, in that order, so a later source wins. A refused value only
 * logs a message and leaves the member as the earlier sources set it. The banner, the help text,
 * the settings list and the example file are produced from the same rows, so they follow changes
 * made there.
 */
#include "scripts/server/server_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/string_util.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/os/platform.h"
#include "scripts/server/server_text.h"

namespace game {

namespace {

using C = ServerConfig;

// SECRET is stored and parsed just like TEXT; it differs where values are shown, because warnings,
// help and the banner must not print it.
enum class Kind { TEXT, SECRET, INT, FLOAT, BOOL, LIST };

// One setting. The file holds it at section/key (section "" is the top
// level, key null: not in the file); `flag` is its "--flag=" override.
struct Setting {
  // The row makers fill the first four fields by position, so their order here must not change
  // without changing those makers too.
  const char* section;
  const char* key;
  const char* flag;
  Kind kind;
  // A row sets one of these five member pointers, the one matching `kind`; the others stay null.
  // Code must switch on `kind` before using one, since going through a null member pointer is
  // undefined.
  std::string C::*text = nullptr;
  int C::*whole = nullptr;
  double C::*real = nullptr;
  bool C::*boolean = nullptr;
  std::vector<std::string> C::*list = nullptr;
  // Both ends are included and matter only for INT and FLOAT. A number row that never calls
  // range() would keep 0 to 0 and so accept nothing but 0.
  double min = 0;
  double max = 0;
  // Kept as a JSON value so that one default serves the constructor, the help text and the example
  // file.
  vz::Variant def;
  const char* help = "";
  // Only adds a note to the listings; the value is still read, checked and stored.
  bool no_effect = false;
  // Position in the start banner (0: not shown) and its label.
  int banner_order = 0;
  // Must be set whenever banner_order is above 0, because config_text builds a std::string from it
  // and a null pointer there is undefined.
  const char* banner = nullptr;
  // Appended directly after the value, so it brings its own leading space, as in " Hz".
  const char* unit = "";
  // Further check of a text or list entry; the reason when refused.
  const char* (*check)(const std::string&) = nullptr;
};

// Lets the table chain optional properties onto a row. Each method changes the row in place and
// returns it, so a chain may name them in whatever order.
struct Row {
  Setting s;
  Row& range(double lo, double hi) { return s.min = lo, s.max = hi, *this; }
  Row& help(const char* h) { return s.help = h, *this; }
  Row& no_effect() { return s.no_effect = true, *this; }
  Row& banner(int order, const char* label, const char* unit = "") {
    return s.banner_order = order, s.banner = label, s.unit = unit, *this;
  }
  Row& check(const char* (*fn)(const std::string&)) { return s.check = fn, *this; }
};

Row text_row(const char* sec, const char* key, const char* flag, std::string C::*f, vz::Variant def) {
  Row r{{sec, key, flag, Kind::TEXT}};
  r.s.text = f;
  r.s.def = std::move(def);
  return r;
}
// Starts as a text row and only switches the kind, so secrets use the same `text` pointer as plain
// text does.
Row secret_row(const char* sec, const char* key, const char* flag, std::string C::*f) {
  Row r = text_row(sec, key, flag, f, "");
  r.s.kind = Kind::SECRET;
  return r;
}
Row whole_row(const char* sec, const char* key, const char* flag, int C::*f, long long def) {
  Row r{{sec, key, flag, Kind::INT}};
  r.s.whole = f;
  r.s.def = def;
  return r;
}
Row real_row(const char* sec, const char* key, const char* flag, double C::*f, double def) {
  Row r{{sec, key, flag, Kind::FLOAT}};
  r.s.real = f;
  r.s.def = def;
  return r;
}
Row bool_row(const char* sec, const char* key, const char* fl, bool C::*f, bool def) {
  Row r{{sec, key, fl, Kind::BOOL}};
  r.s.boolean = f;
  r.s.def = def;
  return r;
}
// Lists sit at the top level of the file and have no flag, hence the empty section and the null
// flag.
Row list_row(const char* key, std::vector<std::string> C::*f, std::vector<std::string> def) {
  Row r{{"", key, nullptr, Kind::LIST}};
  r.s.list = f;
  r.s.def = def;
  return r;
}

// The refusal spells out the mode names by hand, so it has to be updated together with
// known_modes().
const char* check_mode(const std::string& name) {
  const auto& modes = ServerConfig::known_modes();
  if (std::find(modes.begin(), modes.end(), name) != modes.end()) return nullptr;
  return "not a game mode (deathmatch, ctf or turf)";
}

// Counts bytes, 1 to 64. Dots, slashes and spaces are refused, so "arena_01" passes while
// "maps/arena" does not. The cast to unsigned char is needed because std::isalnum is undefined for
// negative values.
const char* check_map(const std::string& name) {
  if (name.empty() || name.size() > 64) return "not a map name";
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')) return "not a map name";
  return nullptr;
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

const char* check_url(const std::string& url) {
  if (url.rfind("https://", 0) == 0 || is_loopback_http(url)) return nullptr;
  return "must use https (plain http only to this machine)";
}

// Built on the first call and then shared unchanged, so pointers to its rows stay valid for the
// whole run. Row order is also the order in which the file is applied and the help is listed.
const std::vector<Setting>& table() {
  static const std::vector<Setting> rows = [] {
    // Each chain ends in a reference to a temporary Row, which is copied into the list before that
    // temporary dies.
    std::vector<Row> r = {
        text_row("server", "name", "name", &C::server_name, "Virivezir Server")
            .help("Name shown in the server list")
            .banner(1, "Name"),
        text_row("server", "description", nullptr, &C::server_description, "Virivezir dedicated server")
            .help("One line shown in the server list"),
        text_row("server", "region", nullptr, &C::server_region, "us-east").help("Region shown in the server list"),
        secret_row("server", "password", "password", &C::server_password)
            .help("Join password; not enforced, the join protocol has no field for it")
            .no_effect(),
        whole_row("network", "port", "port", &C::port, 7777)
            .range(0, 65535)
            .help("Game port (WebSocket); 0 lets the system pick a free one")
            .banner(2, "Port"),
        whole_row("network", "max_players", "max-players", &C::max_players, 32)
            .range(1, 1024)
            .help("Pilots in play at once")
            .banner(3, "Max Players"),
        whole_row("network", "tick_rate", "tick-rate", &C::tick_rate, 60)
            .range(ServerConfig::MIN_TICK_RATE, ServerConfig::MAX_TICK_RATE)
            .help("Simulation ticks per second")
            .banner(6, "Tick Rate", " Hz"),
        whole_row("network", "timeout_seconds", nullptr, &C::timeout_seconds, 30).range(1, 3600).help("Link time-out").no_effect(),
        text_row("game", "default_mode", "mode", &C::default_game_mode, "deathmatch")
            .help("Mode of the first game: deathmatch, ctf or turf")
            .banner(4, "Game Mode")
            .check(check_mode),
        text_row("game", "default_map", "map", &C::default_map, "arena_01")
            .help("Map of the first game (letters, digits, _ and -)")
            .banner(5, "Map")
            .check(check_map),
        whole_row("game", "match_duration", nullptr, &C::match_duration, 600).range(1, 86400).help("Seconds per match"),
        whole_row("game", "warmup_duration", nullptr, &C::warmup_duration, 15).range(0, 3600).help("Seconds of warm-up"),
        real_row("game", "respawn_time", nullptr, &C::respawn_time, 3.0).range(0, 3600).help("Seconds from death to respawn"),
        bool_row("game", "friendly_fire", nullptr, &C::friendly_fire, true).help("Shots hurt team mates").no_effect(),
        bool_row("game", "auto_balance", nullptr, &C::auto_balance_teams, true).help("Balance teams").no_effect(),
        bool_row("security", "rate_limit", nullptr, &C::rate_limit_enabled, true).help("Limit each pilot's input rate"),
        whole_row("security", "max_input_rate", nullptr, &C::max_input_rate, 64)
            .range(1, 100000)
            .help("Input records per pilot per second"),
        whole_row("security", "max_chat_rate", nullptr, &C::max_chat_rate, 5)
            .range(1, 1000)
            .help("Chat lines per pilot per second; more are dropped"),
        bool_row("security", "kick_cheaters", nullptr, &C::kick_on_cheat_detect, true).help("Kick detected cheaters").no_effect(),
        bool_row("security", "require_auth", nullptr, &C::require_auth, true)
            .help("Pilots need an account token checked by the account service"),
        whole_row("security", "max_pending_auth", nullptr, &C::max_pending_auth, 64)
            .range(1, 100000)
            .help("Links waiting to authenticate, in total"),
        whole_row("security", "max_pending_per_address", nullptr, &C::max_pending_per_address, 16)
            .range(1, 100000)
            .help("Links waiting to authenticate from one address"),
        bool_row("api", "enabled", nullptr, &C::api_enabled, true).help("Talk to the account service").banner(7, "API"),
        text_row("api", "base_url", nullptr, &C::api_base_url, ServerConfig::default_api_base_url())
            .help("Account service address (https; http only to this machine)")
            .check(check_url),
        secret_row("api", "server_key", "api-key", &C::api_server_key)
            .help("Account-service key (better: the environment variable VIRIVEZIR_API_KEY)"),
        whole_row("logging", "level", "log-level", &C::log_level, 2).range(0, 3).help("0 errors, 1 warnings, 2 info, 3 debug"),
        bool_row("logging", "to_file", nullptr, &C::log_to_file, true).help("Also write the log to a file"),
        text_row("logging", "file_path", nullptr, &C::log_file_path, "user://server.log")
            .help("Log file (user:// is the per-user data folder)"),
        whole_row("logging", "max_size_mb", nullptr, &C::log_max_size_mb, 100).range(1, 1048576).help("Log file size limit"),
        bool_row("rcon", "enabled", nullptr, &C::rcon_enabled, false).help("Remote console on 127.0.0.1"),
        whole_row("rcon", "port", nullptr, &C::rcon_port, 7780).range(0, 65535).help("Remote console port"),
        secret_row("rcon", "password", nullptr, &C::rcon_password).help("Remote console password (required to start it)"),
        list_row("maps", &C::map_rotation, {"arena_01", "arena_02", "arena_03"}).help("Map rotation").check(check_map),
        list_row("modes", &C::mode_rotation, {"deathmatch", "ctf", "turf"}).help("Mode rotation").check(check_mode),
    };
    // The chaining helper is no longer needed once the rows are complete, so only the plain
    // settings are kept.
    std::vector<Setting> out;
    for (auto& row : r) out.push_back(std::move(row.s));
    return out;
  }();
  return rows;
}

// Flags that are not settings: the file to read, and the client's switch
// into server mode.
bool is_known_non_setting_flag(const std::string& key) { return key == "config" || key == "server" || key == "help"; }

// Whole numbers are written in decimal with an optional minus sign and
// nothing else: "80x", " 80" and "" are all refused.
bool parse_int(const std::string& t, long long& out) {
  if (t.empty()) return false;
  // from_chars takes no leading plus or blank and reports overflow as an error, so "+80" and a
  // twenty-digit number fail. Comparing the end pointer catches trailing characters.
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && ptr == t.data() + t.size();
}

std::string format_real(double v) {
  char buf[32];
  // Fifteen digits keep large limits readable: 1048576 prints as "1048576", where plain %g would
  // give "1.04858e+06". Whole values carry no decimal point, so 3.0 prints as "3".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

std::string kind_word(Kind k) {
  switch (k) {
    case Kind::TEXT: return "text";
    case Kind::SECRET: return "secret";
    case Kind::INT: return "whole number";
    case Kind::FLOAT: return "number";
    case Kind::BOOL: return "true/false";
    case Kind::LIST: return "list";
  }
  return "";
}

// Gives for example "1-1024" for max_players. An empty result tells the help text to print the
// kind instead.
std::string range_text(const Setting& s) {
  if (s.kind != Kind::INT && s.kind != Kind::FLOAT) return "";
  return format_real(s.min) + "-" + format_real(s.max);
}

// Yields "network.port" for a sectioned key and plain "maps" for a top-level one.
std::string where(const Setting& s) {
  if (!s.key) return "";
  return *s.section ? std::string(s.section) + "." + s.key : std::string(s.key);
}

// Shown in messages: secrets never, other text made printable.
std::string shown(const Setting& s, const ServerConfig& c) {
  // Reads the member as it is now, so a refusal has to call this while the old value is still in
  // place.
  switch (s.kind) {
    case Kind::SECRET: return "the previous value";
    case Kind::TEXT: return "'" + sanitize_text(c.*s.text) + "'";
    case Kind::INT: return std::to_string(c.*s.whole);
    case Kind::FLOAT: return format_real(c.*s.real);
    case Kind::BOOL: return c.*s.boolean ? "true" : "false";
    case Kind::LIST: return "the previous list";
  }
  return "";
}

// Why `value` cannot be this text setting, or null when it can.
const char* text_refusal(const Setting& s, const std::string& value) {
  // Encoding comes first, for every text, secret and list entry; the row's own check then sees
  // only valid UTF-8. Command-line and environment bytes can be anything.
  if (!vz::str::is_valid_utf8(value)) return "not UTF-8 text";
  return s.check ? s.check(value) : nullptr;
}

}  // namespace

// The single list that check_mode tests against. The help line and the default rotation in the
// table name the modes separately and need the same edit when one is added.
const std::vector<std::string>& ServerConfig::known_modes() {
  static const std::vector<std::string> modes{"deathmatch", "ctf", "turf"};
  return modes;
}

std::string ServerConfig::production_api_base_url() {
  return std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/api";
}

std::string ServerConfig::default_api_base_url() {
#ifdef VIRIVEZIR_DEBUG
  return "http://127.0.0.1:7600/api";
#else
  return production_api_base_url();
#endif
}

ServerConfig::ServerConfig() {
  // Defaults are copied without the range or check tests, so a row's default has to satisfy its
  // own limits. A default of the wrong JSON type would throw here, on every construction.
  for (const Setting& s : table()) {
    switch (s.kind) {
      case Kind::TEXT:
      case Kind::SECRET: this->*s.text = s.def.get<std::string>(); break;
      case Kind::INT: this->*s.whole = s.def.get<int>(); break;
      case Kind::FLOAT: this->*s.real = s.def.get<double>(); break;
      case Kind::BOOL: this->*s.boolean = s.def.get<bool>(); break;
      case Kind::LIST: this->*s.list = s.def.get<std::vector<std::string>>(); break;
    }
  }
}

std::vector<ServerConfig::SettingInfo> ServerConfig::settings() {
  std::vector<SettingInfo> out;
  for (const Setting& s : table()) {
    SettingInfo i;
    i.section = s.section;
    // A std::string must not be built from a null pointer, so a missing key or flag becomes an
    // empty string.
    i.key = s.key ? s.key : "";
    i.flag = s.flag ? s.flag : "";
    i.kind = kind_word(s.kind);
    i.range = range_text(s);
    i.help = s.help;
    i.default_json = s.def.dump();
    i.no_effect = s.no_effect;
    out.push_back(std::move(i));
  }
  return out;
}

std::shared_ptr<ServerConfig> ServerConfig::load_from_args(vz::Platform& os) {
  return load_from_args(os.get_cmdline_args(), os);
}

std::shared_ptr<ServerConfig> ServerConfig::load_from_args(const std::vector<std::string>& args, vz::Platform& os) {
  std::string path = DEFAULT_FILE;
  bool named = false;
  // The path has to be known before anything else is applied, so the arguments are walked twice.
  // When --config= is repeated, the last one wins.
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

  // An empty variable counts as unset, so it cannot wipe a key that came from the file.
  if (const char* key = std::getenv(API_KEY_ENV); key && *key) {
    if (vz::str::is_valid_utf8(key)) config->api_server_key = key;
    else os.push_warning(std::string("Invalid value for ") + API_KEY_ENV + ": not UTF-8 text, ignoring it");
  }

  // Overrides run last and in argument order, so a repeated flag ends with its final valid value.
  // Arguments without a leading "--" are passed over silently.
  for (const auto& a : args) {
    if (a.rfind("--", 0) != 0) continue;
    std::string rest = a.substr(2);
    auto eq = rest.find('=');
    if (eq == std::string::npos) {
      if (is_known_non_setting_flag(rest)) continue;
      bool known = false;
      for (const Setting& s : table()) known = known || (s.flag && rest == s.flag);
      // `rest` equals a flag from the table here, so it can be printed as it is; unknown text is
      // sanitized first.
      if (known) os.push_warning("Option --" + rest + " needs a value (--" + rest + "=<value>), ignoring it");
      else os.push_warning("Unknown option --" + sanitize_text(rest) + ", ignoring it");
      continue;
    }
    // Splits at the first equals sign only, so "--name=a=b" sets the name to "a=b".
    config->apply_override(rest.substr(0, eq), rest.substr(eq + 1), os);
  }
  return config;
}

// Never returns null: an unreadable file, bad JSON or a root that is not an object gives a config
// holding the defaults, and the caller goes on to apply the environment and flags to it.
std::shared_ptr<ServerConfig> ServerConfig::load_from_file(const std::string& path, vz::Platform& os) {
  auto config = std::make_shared<ServerConfig>();
  auto text = vz::files::read_text(path);
  if (!text) {
    os.push_warning("Could not open config file: " + sanitize_text(path) + ", using defaults");
    return config;
  }
  vz::Variant root;
  std::string error;
  if (!vz::json::parse(*text, root, &error)) {
    os.push_error("Failed to parse config file: " + sanitize_text(error));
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
  // "--config=..." was already used to find the file and still arrives here with the other
  // arguments, so it must not be reported as unknown.
  if (is_known_non_setting_flag(key)) return;
  const Setting* found = nullptr;
  for (const Setting& s : table())
    if (s.flag && key == s.flag) found = &s;
  if (!found) {
    os.push_warning("Unknown option --" + sanitize_text(key) + ", ignoring it");
    return;
  }
  const Setting& s = *found;
  // Must run before any assignment, since it reports the value being kept. "--port=70000" over the
  // default gives "Invalid value for --port: '70000', keeping 7777". A secret's rejected text is
  // replaced by dots.
  auto refuse = [&](const std::string& why) {
    const std::string v = s.kind == Kind::SECRET ? std::string("...") : sanitize_text(value);
    os.push_warning("Invalid value for --" + key + ": '" + v + "'" + (why.empty() ? "" : " (" + why + ")") +
                    ", keeping " + shown(s, *this));
  };
  if (s.kind == Kind::INT) {
    long long v = 0;
    // The range is tested on the wide number before the cast. Casting first could turn 4294967296
    // into 0, which is a valid port.
    if (parse_int(value, v) && v >= s.min && v <= s.max) this->*s.whole = static_cast<int>(v);
    else refuse("");
    return;
  }
  // Every flag that is not a whole number is text.
  if (const char* why = text_refusal(s, value)) return refuse(why);
  // Only TEXT and SECRET rows may get this far. A BOOL, FLOAT or LIST row that gains a flag needs
  // its own branch above, because its `text` pointer is null.
  this->*s.text = value;
}

void ServerConfig::apply_file(const vz::Variant& root, vz::Platform& os) {
  // Reports a malformed section once. The table loop below skips such a section silently, which
  // avoids one warning per key. A section newly used in the table belongs in this list too.
  for (const char* section : {"server", "network", "game", "security", "api", "logging", "rcon"}) {
    auto it = root.find(section);
    if (it != root.end() && !it->is_object())
      os.push_warning(std::string("Config file section \"") + section + "\" must be an object, ignoring it");
  }
  // Walks the table rather than the file, so absent keys keep their value and keys the table does
  // not know are ignored without a message.
  for (const Setting& d : table()) {
    if (!d.key) continue;
    // Top-level settings such as "maps" are looked up in the root itself; the others move the
    // holder to their section.
    const vz::Variant* holder = &root;
    if (*d.section) {
      auto sec = root.find(d.section);
      if (sec == root.end() || !sec->is_object()) continue;
      holder = &*sec;
    }
    auto it = holder->find(d.key);
    if (it == holder->end()) continue;
    const vz::Variant& v = *it;
    const std::string at = *d.section ? std::string("\"") + d.section + "\" \"" + d.key + "\"" : std::string("\"") + d.key + "\"";
    auto refuse = [&](const std::string& expected) {
      os.push_warning("Invalid value for " + at + " in config file (" + expected + "), keeping " + shown(d, *this));
    };
    switch (d.kind) {
      case Kind::TEXT:
      case Kind::SECRET:
        if (!v.is_string()) {
          refuse("expected text");
        } else if (const char* why = text_refusal(d, v.get<std::string>())) {
          refuse(why);
        } else {
          this->*d.text = v.get<std::string>();
          // Comparing member pointers picks out this one setting. The warning comes only when the
          // file sets the address, not when a default does.
          if (d.text == &C::api_base_url && is_loopback_http(api_base_url))
            os.push_warning("API base URL uses plain http on this machine: " + api_base_url);
        }
        break;
      case Kind::INT: {
        // Whole-number fields take any JSON number, cut to a whole number.
        const bool ok = v.is_number() && std::isfinite(v.get<double>());
        // The cut happens before the range test, so for max_players 1024.9 is accepted as 1024
        // while 0.9 becomes 0 and is refused. The command line is stricter and takes no fraction
        // at all.
        const double n = ok ? std::trunc(v.get<double>()) : 0.0;
        if (ok && n >= d.min && n <= d.max) this->*d.whole = static_cast<int>(n);
        else refuse("expected a whole number from " + format_real(d.min) + " to " + format_real(d.max));
        break;
      }
      case Kind::FLOAT: {
        const bool ok = v.is_number() && std::isfinite(v.get<double>());
        const double n = ok ? v.get<double>() : 0.0;
        if (ok && n >= d.min && n <= d.max) this->*d.real = n;
        else refuse("expected a number from " + format_real(d.min) + " to " + format_real(d.max));
        break;
      }
      case Kind::BOOL:
        // Only JSON true and false count; 1 and "true" are refused.
        if (v.is_boolean()) this->*d.boolean = v.get<bool>();
        else refuse("expected true or false");
        break;
      case Kind::LIST: {
        // The rotation needs at least one entry of each; a bad list is dropped whole.
        std::vector<std::string> list;
        // Entries gather in a local list and reach the member only after all have passed, so one
        // bad name cannot leave half a rotation. Order and duplicates are kept as written.
        bool ok = v.is_array();
        if (ok) {
          for (const auto& e : v) {
            if (!e.is_string() || text_refusal(d, e.get<std::string>())) {
              ok = false;
              break;
            }
            list.push_back(e.get<std::string>());
          }
        }
        if (!ok) {
          os.push_warning("Invalid value for " + at + " in config file (expected a list of names), keeping the default rotation");
        } else if (list.empty()) {
          os.push_warning(at + " in config file is empty, keeping the default rotation");
        } else {
          this->*d.list = std::move(list);
        }
        break;
      }
    }
  }
}

std::string ServerConfig::config_text() const {
  std::vector<const Setting*> shown_rows;
  for (const Setting& s : table())
    if (s.banner_order > 0) shown_rows.push_back(&s);
  // The banner has its own order, independent of the table's: Tick Rate is declared before Game
  // Mode but printed after it. std::sort does not keep equal elements in order, so give each shown
  // row a distinct number.
  std::sort(shown_rows.begin(), shown_rows.end(),
            [](const Setting* a, const Setting* b) { return a->banner_order < b->banner_order; });
  std::string out = "=== Server Configuration ===\n";
  for (const Setting* s : shown_rows) {
    std::string v;
    // Kinds without a branch here print an empty value, so a FLOAT or LIST row needs one before it
    // can be shown. A SECRET would likewise reveal nothing.
    if (s->kind == Kind::BOOL) v = this->*s->boolean ? "enabled" : "disabled";
    else if (s->kind == Kind::INT) v = std::to_string(this->*s->whole);
    else if (s->kind == Kind::TEXT) v = sanitize_text(this->*s->text);
    out += std::string(s->banner) + ": " + v + s->unit + "\n";
  }
  // As wide as the title line, which has 28 characters.
  out += std::string(28, '=') + "\n";
  return out;
}

void ServerConfig::print_config() const {
  std::fputs(config_text().c_str(), stdout);
  // Pushes the banner out at once even when stdout is a pipe or file, where it would otherwise sit
  // in the buffer.
  std::fflush(stdout);
}

// A hand-picked subset without passwords or keys, not derived from the table, so a new setting
// does not appear here by itself. The nested braces become JSON objects because each inner pair
// starts with a string.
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

std::string ServerConfig::help_text() {
  std::string out =
      "Usage: virivezir-server [--config=<file>] [--key=value ...]\n"
      "Settings come from defaults, then the configuration file (server.cfg in the\n"
      "working directory, or --config=<file>), then " +
      std::string(API_KEY_ENV) + ", then the options below.\n\nOptions:\n";
  auto line = [](std::string left, const std::string& right) {
    // Pads the left part to 30 columns so the descriptions line up. A longer one, such as the 32
    // characters of "security.max_pending_per_address", gets two spaces instead and pushes its
    // description right.
    if (left.size() < 30) left.resize(30, ' ');
    else left += "  ";
    return "  " + left + right + "\n";
  };
  out += line("--config=<file>", "Configuration file (JSON)");
  for (const Setting& s : table()) {
    if (!s.flag) continue;
    const std::string r = range_text(s);
    // Numbers show their range and other kinds their name, as in "--port=<0-65535>" and
    // "--name=<text>".
    out += line("--" + std::string(s.flag) + "=<" + (r.empty() ? kind_word(s.kind) : r) + ">",
                std::string(s.help) + " [" + where(s) + "]" + (s.no_effect ? " (no effect yet)" : ""));
  }
  out += "\nConfiguration file keys (section.key: kind, default):\n";
  for (const Setting& s : table()) {
    if (!s.key) continue;
    const std::string r = range_text(s);
    std::string def = s.kind == Kind::SECRET ? std::string("empty") : s.def.dump();
    // For rcon.port the bracket reads "(whole number 0-65535, default 7780)". Defaults are dumped
    // as JSON, so text appears in quotes and lists in square brackets, just as they are written in
    // the file.
    out += line(where(s), std::string(s.help) + " (" + (r.empty() ? kind_word(s.kind) : kind_word(s.kind) + " " + r) +
                              ", default " + def + ")" + (s.no_effect ? " (no effect yet)" : ""));
  }
  return out;
}

// Builds the same layout that apply_file reads, with every keyed setting at its default.
vz::Variant ServerConfig::example_file() {
  vz::Variant root = vz::Variant::object();
  for (const Setting& s : table()) {
    if (!s.key) continue;
    vz::Variant value = s.def;
    // The example is for a deployed server, whatever build made the table.
    if (s.text == &C::api_base_url) value = production_api_base_url();
    // Indexing a missing section creates it, so the first key of each section also makes its
    // object.
    if (*s.section) root[s.section][s.key] = value;
    else root[s.key] = value;
  }
  return root;
}

}  // namespace game
