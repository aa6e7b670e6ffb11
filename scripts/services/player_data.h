#pragma once
// The local pilot's profile on the client: account identity, level and
// experience, currencies, statistics, unlocked ships, clan and settings. Kept
// in "player_data.json" in the per-user data folder, rewritten whole (and
// atomically) after every change.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "scripts/main/local_data.h"
#include "scripts/services/settings_source.h"

namespace game {

using vz::Variant;

class PlayerData : public vz::Node, public LocalDataOwner, public SettingsSource {
 public:
  static constexpr const char* SERVICE_NAME = "PlayerData";
  static constexpr const char* SAVE_PATH = "user://player_data.json";
  static constexpr int MAX_LEVEL = 50;
  // Entry n is the total experience at which level n + 1 is reached.
  static const std::array<int, MAX_LEVEL> XP_PER_LEVEL;
  // Ship id and the level that unlocks it, walked in this order.
  static const std::array<std::pair<int, int>, 7> SHIP_UNLOCK_LEVELS;

  // The numeric settings and the range a stored value is held to: a value
  // outside it in the file is brought inside on load (the file itself is
  // left as it is until the next save).
  struct SettingRange {
    const char* key;
    double low, high;
    bool whole;
  };
  static const std::array<SettingRange, 4> SETTING_RANGES;

  PlayerData();
  ~PlayerData() override;

  // Account.
  int user_id = 0;
  std::string username;
  std::string email;
  // Progress.
  int account_level = 1;
  int total_xp = 0;
  int skill_rating = 1000;
  // Currency.
  int coins = 0;
  int gems = 0;
  // Ships.
  std::vector<int> unlocked_ships{1};
  int equipped_ship = 1;
  // Clan.
  int clan_id = 0;
  std::string clan_name;
  std::string clan_tag;
  std::string clan_role;

 private:
  std::unique_ptr<Variant> _stats_box, _settings_box, _mastery_box, _upgrades_box, _skins_box, _inventory_box;

 public:
  Variant& stats;
  Variant& settings;
  Variant& ship_mastery;
  Variant& ship_upgrades;
  Variant& equipped_skins;
  Variant& inventory;

  vz::Signal<> data_updated;
  vz::Signal<int> ship_unlocked;
  vz::Signal<int> level_up;
  vz::Signal<int, int> currency_changed;

  // The stored value, or `default_value` when the key is absent or holds a
  // value of another kind than the default (number, text, true/false).
  Variant get_setting(const std::string& key, const Variant& default_value) const override;
  Variant get_setting(const std::string& key) const;
  void set_setting(const std::string& key, const Variant& value) override;
  void save_settings();
  std::string get_username() const { return username; }
  bool is_ship_unlocked(int ship_id) const;

  void add_xp(int amount);
  int get_xp_for_next_level() const;
  double get_level_progress() const;
  static int level_for_xp(long long xp);

  void add_currency(int coin_amount = 0, int gem_amount = 0);
  bool spend_currency(int coin_amount = 0, int gem_amount = 0);
  void update_stats(const Variant& new_stats);
  double get_kd_ratio() const;
  double get_win_rate() const;

  // Takes the account's user record from a login reply.
  void apply_user_record(const Variant& user);
  void _save_local_data() override;
  // Reads the profile file (done once at start).
  void _load_local_data();
  // The nine-key object that the file holds.
  Variant to_file_dict() const;

  void _ready() override;

 private:
  void _check_ship_unlocks();
  void _on_login_successful(const Variant& user);
};

}  // namespace game
