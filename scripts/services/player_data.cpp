/*
 * Keeps the player's account, progress, currency, ships, statistics and settings in memory and
 * mirrors part of them in a local JSON file. On start the saved file is read over the built-in
 * defaults, then a successful login lays the account record over that, so the account has the last
 * word. Game code changes the profile through methods that update the fields, emit signals and
 * write the file again. Values from the file and the account record pass type and range checks, so
 * a bad number falls back to a default.
 */
#include "scripts/services/player_data.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "scripts/services/api_client.h"

namespace game {

namespace {

// The key set also acts as a filter: update_stats adds only to keys already present in the stats
// object.
constexpr const char* STAT_KEYS[] = {"kills",          "deaths",          "assists",
                                     "flags_captured", "flags_returned",  "zones_captured",
                                     "time_played_seconds", "matches_played", "matches_won"};

// Integer zeros matter here: update_stats keeps a total integral only while both it and the
// increment are integers.
Variant default_stats() {
  Variant s = Variant::object();
  for (const char* k : STAT_KEYS) s[k] = 0;
  return s;
}

Variant default_settings() {
  return Variant{{"control_scheme", "virtual_joystick"}, {"gyro_sensitivity", 1.0}, {"music_volume", 0.7},
                 {"sfx_volume", 1.0},  {"vibration", true}, {"show_fps", false},  {"colorblind_mode", "none"}};
}

// Saturates at the int limits, unlike whole(), which gives up and returns its fallback. Callers
// add in 64 bits first, so INT_MAX plus 1 stays at INT_MAX instead of overflowing.
int clamp_to_int(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A JSON number as a whole number; anything else (or a number out of range)
// is `fallback`.
int whole(const Variant& v, int fallback) {
  if (v.is_number_integer()) {
    // Unsigned values are compared in their own type, since one above the signed 64-bit range
    // would not survive being read as long long and could slip past the check below.
    if (v.is_number_unsigned()) {
      auto u = v.get<unsigned long long>();
      return u > static_cast<unsigned long long>(INT_MAX) ? fallback : static_cast<int>(u);
    }
    long long i = v.get<long long>();
    return (i < INT_MIN || i > INT_MAX) ? fallback : static_cast<int>(i);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The finite test is needed because NaN fails both comparisons, and casting it or an
    // out-of-range double to int is undefined. What passes is cut toward zero: 3.9 becomes 3.
    if (!std::isfinite(d) || d < INT_MIN || d > INT_MAX) return fallback;
    return static_cast<int>(d);
  }
  return fallback;
}

int whole_at(const Variant& obj, const char* key, int fallback) {
  auto it = obj.find(key);
  return it == obj.end() ? fallback : whole(*it, fallback);
}

using vz::json::text_at;

// The kind of a value for setting checks: integers and floats are both numbers.
int kind(const Variant& v) {
  if (v.is_number()) return 1;
  if (v.is_string()) return 2;
  if (v.is_boolean()) return 3;
  if (v.is_object()) return 4;
  if (v.is_array()) return 5;
  return 0;
}

double number_or_zero(const Variant& obj, const char* key) {
  if (!obj.is_object()) return 0.0;
  auto it = obj.find(key);
  return (it != obj.end() && it->is_number()) ? it->get<double>() : 0.0;
}

}  // namespace

// Total XP needed to reach each level, with level n at index n - 1. The first three entries are
// set by hand; the formula starts at level 4 with 200 + 50 * 3 * 2 = 500, then 800 for level 5.
const std::array<int, PlayerData::MAX_LEVEL> PlayerData::XP_PER_LEVEL = [] {
  std::array<int, MAX_LEVEL> t{};
  t[0] = 0;
  t[1] = 100;
  t[2] = 250;
  for (int level = 4; level <= MAX_LEVEL; ++level) t[level - 1] = 200 + 50 * (level - 1) * (level - 2);
  return t;
}();

// Pairs of ship id and the account level that unlocks it: ship 3 comes at level 5. The rows are
// not sorted by level, so a reader must go through the whole table.
const std::array<std::pair<int, int>, 7> PlayerData::SHIP_UNLOCK_LEVELS = {
    {{3, 5}, {5, 6}, {2, 3}, {4, 8}, {6, 10}, {7, 12}, {8, 15}}};

// The public references bind to the boxed values, so the boxes have to be constructed first.
// Members are initialised in the order the class declares them, not in the order of this list.
PlayerData::PlayerData()
    : vz::Node(SERVICE_NAME),
      _stats_box(std::make_unique<Variant>(default_stats())),
      _settings_box(std::make_unique<Variant>(default_settings())),
      _mastery_box(std::make_unique<Variant>(Variant::object())),
      _upgrades_box(std::make_unique<Variant>(Variant::object())),
      _skins_box(std::make_unique<Variant>(Variant::object())),
      _inventory_box(std::make_unique<Variant>(Variant::array())),
      stats(*_stats_box),
      settings(*_settings_box),
      ship_mastery(*_mastery_box),
      ship_upgrades(*_upgrades_box),
      equipped_skins(*_skins_box),
      inventory(*_inventory_box) {}

PlayerData::~PlayerData() = default;

const std::array<PlayerData::SettingRange, 4> PlayerData::SETTING_RANGES{{
    {"music_volume", 0.0, 1.0, false},
    {"sfx_volume", 0.0, 1.0, false},
    {"quality", 0.0, 2.0, true},
    {"sensitivity", 0.1, 3.0, false},
}};

// The file is loaded before the login signal is connected, so a later account record overwrites
// local values and not the other way round. Without an APIClient service the local profile simply
// stands.
void PlayerData::_ready() {
  _load_local_data();
  if (auto* api = get_tree()->service<APIClient>())
    api->login_successful.connect(this, [this](Variant user) { _on_login_successful(user); });
}

void PlayerData::_on_login_successful(const Variant& user) { apply_user_record(user); }

Variant PlayerData::get_setting(const std::string& key, const Variant& default_value) const {
  auto it = settings.find(key);
  if (it == settings.end()) return default_value;
  // A stored value of another kind than the caller's default is ignored, so the caller gets the
  // type it expects. Integer 1 still satisfies a default of 1.0, and a null default accepts any
  // kind.
  if (!default_value.is_null() && kind(*it) != kind(default_value)) return default_value;
  return *it;
}

Variant PlayerData::get_setting(const std::string& key) const { return get_setting(key, Variant()); }

// Stores the value as given and writes the file at once. SETTING_RANGES is applied when the file
// is loaded, not here.
void PlayerData::set_setting(const std::string& key, const Variant& value) {
  settings[key] = value;
  _save_local_data();
}

void PlayerData::save_settings() { _save_local_data(); }

bool PlayerData::is_ship_unlocked(int ship_id) const {
  return std::find(unlocked_ships.begin(), unlocked_ships.end(), ship_id) != unlocked_ships.end();
}

// Searches from the top for the highest threshold reached: 120 XP passes 100 but not 250, giving
// level 2. Negative totals match nothing and count as level 1.
int PlayerData::level_for_xp(long long xp) {
  for (int i = MAX_LEVEL - 1; i >= 0; --i)
    if (xp >= XP_PER_LEVEL[i]) return i + 1;
  return 1;
}

void PlayerData::add_xp(int amount) {
  total_xp = clamp_to_int(static_cast<long long>(total_xp) + amount);
  int level = level_for_xp(total_xp);
  // The level only rises here, even if a negative amount lowers the total. A gain spanning several
  // levels emits level_up once, with the final level.
  if (level > account_level) {
    account_level = level;
    level_up.emit(level);
    _check_ship_unlocks();
  }
  _save_local_data();
}

// Goes through the full table, so a jump from level 4 to 6 grants both ship 3 and ship 5. Ships
// already owned are skipped, which makes repeated calls harmless. Saving is left to the caller.
void PlayerData::_check_ship_unlocks() {
  for (auto [ship, level] : SHIP_UNLOCK_LEVELS) {
    if (account_level >= level && !is_ship_unlocked(ship)) {
      unlocked_ships.push_back(ship);
      ship_unlocked.emit(ship);
    }
  }
}

int PlayerData::get_xp_for_next_level() const {
  // Levels outside the table count as its nearest end.
  int level = std::clamp(account_level, 1, MAX_LEVEL);
  // Levels count from 1 and the table from 0, so index `level` is already the next level's
  // threshold: level 2 yields 250. The top level yields its own threshold.
  return level >= MAX_LEVEL ? XP_PER_LEVEL[MAX_LEVEL - 1] : XP_PER_LEVEL[level];
}

double PlayerData::get_level_progress() const {
  int level = std::clamp(account_level, 1, MAX_LEVEL);
  double current = XP_PER_LEVEL[level - 1];
  double next = get_xp_for_next_level();
  // At the top level both thresholds are equal, so this reports a full bar and avoids dividing by
  // zero. Otherwise, level 2 with 175 XP gives (175 - 100) / (250 - 100) = 0.5.
  if (next - current <= 0.0) return 1.0;
  return (total_xp - current) / (next - current);
}

void PlayerData::add_currency(int coin_amount, int gem_amount) {
  coins = clamp_to_int(static_cast<long long>(coins) + coin_amount);
  gems = clamp_to_int(static_cast<long long>(gems) + gem_amount);
  currency_changed.emit(coins, gems);
  _save_local_data();
}

bool PlayerData::spend_currency(int coin_amount, int gem_amount) {
  // A negative price would be a gift.
  if (coin_amount < 0 || gem_amount < 0) return false;
  // Both balances are checked before either is touched, so a price in coins and gems is paid whole
  // or not at all.
  if (coins < coin_amount || gems < gem_amount) return false;
  coins -= coin_amount;
  gems -= gem_amount;
  currency_changed.emit(coins, gems);
  _save_local_data();
  return true;
}

// Takes increments, not totals. Unknown keys and non-numeric increments are skipped; 3 plus 2
// stays the integer 5, while 3 plus 1.5 turns the entry into the float 4.5.
void PlayerData::update_stats(const Variant& new_stats) {
  if (new_stats.is_object() && stats.is_object()) {
    for (auto it = new_stats.begin(); it != new_stats.end(); ++it) {
      auto have = stats.find(it.key());
      if (have == stats.end() || !it->is_number()) continue;
      if (have->is_number_integer() && it->is_number_integer()) *have = have->get<long long>() + it->get<long long>();
      else *have = (have->is_number() ? have->get<double>() : 0.0) + it->get<double>();
    }
  }
  _save_local_data();
}

double PlayerData::get_kd_ratio() const {
  double kills = number_or_zero(stats, "kills");
  double deaths = number_or_zero(stats, "deaths");
  // With no deaths the ratio is the kill count itself, so 12 kills give 12.
  return deaths == 0.0 ? kills : kills / deaths;
}

double PlayerData::get_win_rate() const {
  double played = number_or_zero(stats, "matches_played");
  if (played == 0.0) return 0.0;
  return number_or_zero(stats, "matches_won") / played * 100.0;
}

// Plain fields missing from the record go to their defaults, whereas stats, ships, equipped ship
// and clan keep their present values unless the record holds them in the right type. Listeners of
// data_updated run after everything is applied and saved.
void PlayerData::apply_user_record(const Variant& user_in) {
  const Variant user = user_in.is_object() ? user_in : Variant::object();
  user_id = whole_at(user, "id", 0);
  username = text_at(user, "username");
  email = text_at(user, "email");
  account_level = whole_at(user, "account_level", 1);
  total_xp = whole_at(user, "total_xp", 0);
  coins = whole_at(user, "coins", 0);
  gems = whole_at(user, "gems", 0);
  skill_rating = whole_at(user, "skill_rating", 1000);
  if (auto it = user.find("stats"); it != user.end() && it->is_object()) stats = *it;
  if (auto it = user.find("ships"); it != user.end() && it->is_array()) {
    unlocked_ships.clear();
    for (auto& ship : *it) {
      if (!ship.is_object()) continue;
      auto id = ship.find("ship_id");
      if (id != ship.end() && id->is_number()) unlocked_ships.push_back(whole(*id, 0));
    }
  }
  // The account's choice is the one game servers fly: the profile shows it.
  if (auto it = user.find("equipped_ship"); it != user.end() && it->is_number()) {
    const int ship = whole(*it, 0);
    // Must follow the ships block above, because the choice is checked against the list just
    // received. A ship not on it leaves the current one equipped.
    if (is_ship_unlocked(ship)) equipped_ship = ship;
  }
  if (auto it = user.find("clan"); it != user.end() && it->is_object()) {
    clan_id = whole_at(*it, "id", 0);
    clan_name = text_at(*it, "name");
    clan_tag = text_at(*it, "tag");
    clan_role = text_at(*it, "role");
  }
  _save_local_data();
  data_updated.emit();
}

// Only these keys survive a restart. Stats, for one, begin at their defaults again until a login
// record brings them.
Variant PlayerData::to_file_dict() const {
  Variant ships = Variant::array();
  for (int s : unlocked_ships) ships.push_back(s);
  return Variant{{"user_id", user_id},
                 {"username", username},
                 {"account_level", account_level},
                 {"total_xp", total_xp},
                 {"coins", coins},
                 {"gems", gems},
                 {"unlocked_ships", ships},
                 {"equipped_ship", equipped_ship},
                 {"settings", settings}};
}

void PlayerData::_save_local_data() {
  // Temp file and rename: a failed write leaves the old profile whole.
  vz::json::save_file(SAVE_PATH, to_file_dict());
}

void PlayerData::_load_local_data() {
  // A save killed mid-write leaves its temporary file; the profile itself is whole.
  vz::files::remove_stale_temporaries(SAVE_PATH);
  Variant data;
  // A missing, unreadable or non-object file leaves the values set at construction.
  if (!vz::json::load_file(SAVE_PATH, data) || !data.is_object()) return;
  // Each key falls back to its default on its own: one bad value loses
  // nothing else.
  user_id = whole_at(data, "user_id", 0);
  username = text_at(data, "username");
  account_level = whole_at(data, "account_level", 1);
  total_xp = whole_at(data, "total_xp", 0);
  coins = whole_at(data, "coins", 0);
  gems = whole_at(data, "gems", 0);
  equipped_ship = whole_at(data, "equipped_ship", 1);
  if (auto it = data.find("unlocked_ships"); it != data.end() && it->is_array()) {
    unlocked_ships.clear();
    for (auto& s : *it)
      if (s.is_number()) unlocked_ships.push_back(whole(s, 0));
  }
  if (auto it = data.find("settings"); it != data.end() && it->is_object()) {
    const Variant defaults = default_settings();
    for (auto s = it->begin(); s != it->end(); ++s) {
      auto d = defaults.find(s.key());
      // Keys without a built-in default pass this test unchecked and are kept; the range pass
      // below still covers those it lists, such as "quality".
      if (d != defaults.end() && kind(*d) != kind(*s)) continue;  // mistyped: keep the default
      settings[s.key()] = *s;
    }
    for (const SettingRange& r : SETTING_RANGES) {
      auto v = settings.find(r.key);
      if (v == settings.end()) continue;
      if (!v->is_number()) {
        settings.erase(r.key);  // a reader's own default applies
        continue;
      }
      // Out-of-range numbers are pulled to the nearest bound: a volume of 1.4 becomes 1.0. Whole
      // settings are then rounded, so a quality of 1.6 becomes 2.
      double x = std::clamp(v->get<double>(), r.low, r.high);
      if (r.whole) settings[r.key] = static_cast<int>(std::lround(x));
      else settings[r.key] = x;
    }
  }
}

}  // namespace game
