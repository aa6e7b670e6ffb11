/*
 * Checks the player profile: its level table, currency, stats and settings, how it reads damaged
 * files, and how it takes over an account's login record. Each test has its own user folder;
 * start() puts an API client and the profile into the tree, and a file meant to be loaded has to
 * be written before that. Most checks change the profile through its methods and then read the
 * JSON back from disk, so they cover the saving as well. Logins are made by emitting the client's
 * signal, without a server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/memory_credential_store.h"
#include "engine/os/platform.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/services/settings_source.h"
#include "tests/support/temp_dir.h"

using json = nlohmann::ordered_json;
using game::PlayerData;

namespace {

// The folder is declared before the tree so that it is destroyed after it: members go in reverse
// order, and the services are gone before their files.
struct ProfileFixture : ::testing::Test {
  testing_support::TempUserDir dir;
  vz::SceneTree tree;
  game::APIClient* api = nullptr;
  PlayerData* pd = nullptr;

  ProfileFixture() { tree.os().quiet = true; }

  // The stream closes on return, so the text is completely on disk before anything loads it.
  void write_file(const std::string& text) {
    std::ofstream f(dir.file("player_data.json"));
    f << text;
  }
  // Parsing throws on a missing or broken file, which fails the test rather than passing on empty
  // data.
  json read_file() const {
    std::ifstream f(dir.file("player_data.json"));
    return json::parse(f);
  }
  // The unparsed text, for comparing a file byte for byte; a missing file reads as empty text.
  std::string raw_file() const { return vz::files::read_text("user://player_data.json").value_or(""); }

  // The profile beside an account client, as the services list makes them.
  PlayerData* start() {
    auto a = std::make_unique<game::APIClient>();
    // The address is on the local machine, so a request made by accident never leaves it.
    a->base_url_override = "http://127.0.0.1:1/api";
    a->credential_store = std::make_unique<vz::MemoryCredentialStore>();
    std::vector<std::unique_ptr<vz::Node>> services;
    // The raw pointers are taken before the move; from add_children on the tree owns both
    // services.
    api = a.get();
    services.push_back(std::move(a));
    auto p = std::make_unique<PlayerData>();
    pd = p.get();
    services.push_back(std::move(p));
    tree.get_root()->add_children(std::move(services));
    return pd;
  }
};

TEST_F(ProfileFixture, SaveWritesExactlyTheNineKeys) {
  start();
  // Setting a value saves at once, which is why the file can be read on the next line.
  pd->set_setting("quality", 1);
  json f = read_file();
  std::vector<std::string> keys;
  for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
  // The ordered JSON type keeps insertion order, so sorting makes this a check of which keys
  // exist, not of their order.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"account_level", "coins", "equipped_ship", "gems", "settings",
                                            "total_xp", "unlocked_ships", "user_id", "username"}));
  EXPECT_EQ(f["settings"].size(), 8u);  // seven defaults and the new key
  EXPECT_EQ(f["settings"]["quality"], 1);
  // A new profile already owns ship 1.
  EXPECT_EQ(f["unlocked_ships"], json::array({1}));
}

TEST_F(ProfileFixture, LevelTableAndLevelsOfTotals) {
  // The index is the level minus one: entry 9 holds 3800, the total at which level 10 begins.
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[0], 0);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[1], 100);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[3], 500);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[9], 3800);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[19], 17300);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[29], 40800);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[39], 74300);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[48], 113000);
  EXPECT_EQ(PlayerData::XP_PER_LEVEL[49], 117800);
  // A threshold belongs to the higher level: 99 is level 1 and 100 is level 2. Negative totals
  // give level 1, and totals beyond the last entry stay at 50.
  std::vector<std::pair<long long, int>> cases = {{-5, 1},    {0, 1},       {99, 1},      {100, 2},  {249, 2},
                                                  {250, 3},   {3800, 10},   {117799, 49}, {117800, 50},
                                                  {10000000, 50}};
  for (auto [xp, level] : cases) EXPECT_EQ(PlayerData::level_for_xp(xp), level) << xp;
}

TEST_F(ProfileFixture, AddXpRaisesOnceAndUnlocksInTableOrder) {
  start();
  std::vector<int> levels, ships;
  pd->level_up.connect([&](int l) { levels.push_back(l); });
  pd->ship_unlocked.connect([&](int s) { ships.push_back(s); });
  pd->add_xp(3800);
  // Rising from level 1 to 10 in one call emits level_up once, with the final level, while
  // ship_unlocked fires for each ship gained.
  EXPECT_EQ(levels, (std::vector<int>{10}));
  // The order is not ascending; it is also the order in which the ships are appended to the saved
  // list.
  EXPECT_EQ(ships, (std::vector<int>{3, 5, 2, 4, 6}));
  EXPECT_EQ(pd->unlocked_ships, (std::vector<int>{1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(read_file()["account_level"], 10);
  EXPECT_EQ(read_file()["unlocked_ships"], json::array({1, 3, 5, 2, 4, 6}));

  // No rise: still saved, nothing emitted.
  pd->add_xp(1);
  EXPECT_EQ(levels.size(), 1u);
  EXPECT_EQ(read_file()["total_xp"], 3801);

  pd->add_xp(200000);
  EXPECT_EQ(pd->account_level, 50);
  // At the top level there is no next threshold, so the last one is returned and progress reads as
  // full.
  EXPECT_EQ(pd->get_xp_for_next_level(), 117800);
  EXPECT_DOUBLE_EQ(pd->get_level_progress(), 1.0);
  EXPECT_EQ(ships, (std::vector<int>{3, 5, 2, 4, 6, 7, 8}));
}

TEST_F(ProfileFixture, LevelProgressAndOutOfRangeLevelsStayInsideTheTable) {
  start();
  pd->total_xp = 175;
  pd->account_level = 2;
  EXPECT_EQ(pd->get_xp_for_next_level(), 250);
  // Progress within the level: (175 - 100) / (250 - 100) = 0.5.
  EXPECT_DOUBLE_EQ(pd->get_level_progress(), 0.5);
  // Such levels can be put into the field directly, so both getters must cope without indexing
  // outside the table. The lowest answer allowed is 100, the threshold of level 2.
  for (int level : {0, -3, 51, 1000}) {
    pd->account_level = level;
    EXPECT_GE(pd->get_xp_for_next_level(), 100) << level;
    (void)pd->get_level_progress();
  }
}

TEST_F(ProfileFixture, CurrencyChecks) {
  start();
  std::vector<std::pair<int, int>> changes;
  pd->currency_changed.connect([&](int c, int g) { changes.emplace_back(c, g); });
  pd->add_currency(50, 3);
  EXPECT_FALSE(pd->spend_currency(100, 0));
  EXPECT_EQ(pd->coins, 50);
  // Only add_currency emitted; a refused purchase changes nothing and stays silent.
  EXPECT_EQ(changes.size(), 1u);
  // A negative price would add currency: refused.
  EXPECT_FALSE(pd->spend_currency(-100, 0));
  EXPECT_FALSE(pd->spend_currency(0, -1));
  EXPECT_EQ(pd->coins, 50);
  EXPECT_EQ(pd->gems, 3);
  pd->add_currency(50, 0);
  // The price equals the balance, 50 + 50 coins and 3 gems, so spending everything is allowed.
  EXPECT_TRUE(pd->spend_currency(100, 3));
  EXPECT_EQ(pd->coins, 0);
  EXPECT_EQ(pd->gems, 0);
  EXPECT_EQ(changes.back(), std::make_pair(0, 0));
  EXPECT_EQ(read_file()["coins"], 0);
  pd->add_currency(-5, 0);  // any sign is accepted here
  // The balance is not held at zero when a negative amount is added.
  EXPECT_EQ(pd->coins, -5);
}

TEST_F(ProfileFixture, StatsRatios) {
  start();
  pd->update_stats(json{{"kills", 7}, {"matches_played", 4}, {"matches_won", 3}, {"bogus", 9}});
  // Without deaths the ratio is the number of kills, so there is no division by zero.
  EXPECT_DOUBLE_EQ(pd->get_kd_ratio(), 7.0);
  EXPECT_DOUBLE_EQ(pd->get_win_rate(), 75.0);
  // Keys the record does not know are dropped, not stored.
  EXPECT_FALSE(pd->stats.contains("bogus"));
  pd->stats = json{{"kills", 3}};  // a replaced record may lack counters
  // No matches recorded gives 0, not NaN.
  EXPECT_DOUBLE_EQ(pd->get_win_rate(), 0.0);
  EXPECT_DOUBLE_EQ(pd->get_kd_ratio(), 3.0);
}

TEST_F(ProfileFixture, SettingsDefaultsAndTypeChecks) {
  start();
  // Read through the interface other code uses, where the caller supplies a fallback.
  const game::SettingsSource& source = *pd;
  EXPECT_EQ(source.get_setting("quality", 2), 2);
  // A stored default, 0.7, wins over the caller's fallback; quality has no stored default, so
  // there the fallback of 2 was returned.
  EXPECT_EQ(source.get_setting("music_volume", 0.5), 0.7);
  EXPECT_EQ(pd->get_setting("control_scheme"), "virtual_joystick");
  EXPECT_TRUE(pd->get_setting("nothing").is_null());
  pd->save_settings();
  // Reading with a fallback must not write that fallback into the settings.
  EXPECT_FALSE(read_file()["settings"].contains("quality"));
  pd->set_setting("sfx_volume", "loud");  // another kind than the reader's default
  // The string remains stored, but a reader that passes a number gets its own fallback instead of
  // a value it cannot use.
  EXPECT_EQ(source.get_setting("sfx_volume", 1.0), 1.0);
  pd->set_setting("sfx_volume", 0.25);
  EXPECT_EQ(source.get_setting("sfx_volume", 1.0), 0.25);
  EXPECT_EQ(read_file()["settings"]["sfx_volume"], 0.25);
}

TEST_F(ProfileFixture, FileWithOnlyQualityKeepsTheSevenDefaults) {
  // Has to come before start(), because the profile loads its file as it enters the tree.
  write_file(R"({"settings": {"quality": 1}})");
  start();
  EXPECT_EQ(pd->settings.size(), 8u);
  EXPECT_EQ(pd->get_setting("quality", 2), 1);
  EXPECT_EQ(pd->get_setting("vibration", false), true);
}

TEST_F(ProfileFixture, BrokenFilesLoadDefaultsPerKeyAndKeepTheRest) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const PlayerData&)> check;
  };
  // Text that does not parse is dropped whole, even the readable user_id. In a parsed object each
  // key is judged alone: 250.0 is accepted as 250, while 1e300 fits no int and leaves the default
  // level. A setting must match the type of its default, so a show_fps of 1 is refused.
  std::vector<Case> cases = {
      {"truncated", R"({"user_id": 5, "username": "nova", "coins": 1)",
       [](const PlayerData& p) {
         EXPECT_EQ(p.user_id, 0);
         EXPECT_EQ(p.coins, 0);
         EXPECT_EQ(p.settings.size(), 7u);
       }},
      {"not an object", "[1,2,3]", [](const PlayerData& p) { EXPECT_EQ(p.unlocked_ships, std::vector<int>{1}); }},
      {"mistyped keys",
       R"({"user_id": 5, "username": 7, "coins": "lots", "gems": 12, "total_xp": 250.0,
           "account_level": 1e300, "unlocked_ships": "all", "equipped_ship": 3,
           "settings": {"music_volume": "loud", "vibration": false, "quality": 1, "show_fps": 1}})",
       [](const PlayerData& p) {
         EXPECT_EQ(p.user_id, 5);
         EXPECT_EQ(p.username, "");
         EXPECT_EQ(p.coins, 0);
         EXPECT_EQ(p.gems, 12);
         EXPECT_EQ(p.total_xp, 250);
         // The level is not worked out from the total: 250 XP would be level 3 by the table, yet
         // the default stays.
         EXPECT_EQ(p.account_level, 1);
         EXPECT_EQ(p.unlocked_ships, std::vector<int>{1});
         EXPECT_EQ(p.equipped_ship, 3);
         EXPECT_EQ(p.settings["music_volume"], 0.7);
         EXPECT_EQ(p.settings["vibration"], false);
         EXPECT_EQ(p.settings["quality"], 1);
         EXPECT_EQ(p.settings["show_fps"], false);
       }},
      {"mixed ship list", R"({"unlocked_ships": [1, "x", 4.0, null, 6]})",
       [](const PlayerData& p) { EXPECT_EQ(p.unlocked_ships, (std::vector<int>{1, 4, 6})); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.text);
    // A new object for each row, loaded outside the tree, so no value from the previous row can
    // hide a missing default.
    PlayerData fresh;
    fresh._load_local_data();
    c.check(fresh);
  }
}

TEST_F(ProfileFixture, FailedWriteLeavesTheOldFileWhole) {
  start();
  pd->add_currency(10, 0);
  std::string before = raw_file();
  // Makes sure the first save really happened; otherwise comparing with the old text would prove
  // nothing.
  ASSERT_NE(before.find("\"coins\": 10"), std::string::npos);
  // The temporary file cannot be made (a folder is in its way).
  std::string tmp = dir.file("player_data.json.tmp." + std::to_string(::getpid()));
  // The name must match the one the save uses, with this process's id; a directory there makes
  // opening the file fail.
  std::filesystem::create_directory(tmp);
  pd->add_currency(90, 0);
  // The disk still says 10 while memory already holds 100; the failed save does not undo the
  // change.
  EXPECT_EQ(raw_file(), before);
  // The obstacle has to go first, or the retry would fail in the same way.
  std::filesystem::remove(tmp);
  pd->save_settings();
  EXPECT_EQ(read_file()["coins"], 100);
}

TEST_F(ProfileFixture, LoginRecordIsAppliedAndSavedBeforeDataUpdated) {
  start();
  pd->clan_tag = "OLD";
  pd->equipped_ship = 4;
  json seen;
  // Reads the file inside the handler, so the values seen prove that saving came before the
  // signal.
  pd->data_updated.connect([&] { seen = read_file(); });
  api->login_successful.emit(json{{"id", 42},
                                  {"username", "nova"},
                                  {"total_xp", 300},
                                  {"coins", 5},
                                  {"stats", {{"kills", 2}}},
                                  {"ships", json::array()}});
  EXPECT_EQ(seen["user_id"], 42);
  EXPECT_EQ(seen["username"], "nova");
  // An empty list replaces the old one, so even ship 1 is lost.
  EXPECT_EQ(seen["unlocked_ships"], json::array());
  // Without an equipped_ship in the record the current choice stays, although no ship is unlocked
  // now.
  EXPECT_EQ(seen["equipped_ship"], 4);
  EXPECT_EQ(pd->account_level, 1);  // absent: the default, not the old value
  EXPECT_EQ(pd->skill_rating, 1000);
  EXPECT_FALSE(pd->is_ship_unlocked(1));
  EXPECT_EQ(pd->stats, (json{{"kills", 2}}));
  EXPECT_EQ(pd->clan_tag, "OLD");  // no "clan": kept
  // Ships arrive as objects with a ship_id, but the profile keeps plain numbers.
  api->login_successful.emit(json{{"ships", {{{"ship_id", 1}}, {{"ship_id", 3}}}},
                                  {"clan", {{"id", 9}, {"name", "Wolves"}, {"tag", "WLF"}, {"role", "officer"}}}});
  EXPECT_EQ(pd->unlocked_ships, (std::vector<int>{1, 3}));
  EXPECT_EQ(pd->clan_id, 9);
  EXPECT_EQ(pd->clan_role, "officer");
  // Absent fields fall back to defaults here too, so the name from the first login is cleared;
  // only clan data and the equipped ship are kept.
  EXPECT_EQ(pd->username, "");
  // The account's equipped ship, when the record also unlocks it.
  api->login_successful.emit(json{{"ships", {{{"ship_id", 1}}, {{"ship_id", 3}}}}, {"equipped_ship", 3}});
  EXPECT_EQ(pd->equipped_ship, 3);
  api->login_successful.emit(json{{"ships", {{{"ship_id", 1}}}}, {"equipped_ship", 7}});
  EXPECT_EQ(pd->equipped_ship, 3) << "a ship the record does not unlock is not taken";
  EXPECT_EQ(read_file()["equipped_ship"], 3);
}

}  // namespace
