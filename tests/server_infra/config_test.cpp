/*
 * Checks how server settings are built up from defaults, a JSON file, an environment variable and
 * command-line flags, with later layers replacing earlier ones. The fixture gives each test its
 * own working directory and a platform object whose recorded warnings and errors are compared with
 * expected text. A typical case writes a file, loads, then reads fields and messages. The last two
 * tests do without the fixture: one compares the shipped example file with what the settings table
 * generates, the other walks that table and feeds the parser values derived from its rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/io/files.h"
#include "engine/os/platform.h"
#include "scripts/server/server_config.h"
#include "tests/support/temp_dir.h"

using game::ServerConfig;

namespace {

// Runs each test in a fresh working directory (where "server.cfg" is looked
// for) that is also the user data folder.
struct ConfigFixture : ::testing::Test {
  testing_support::TempUserDir dir;
  // Captured while the fixture is constructed, before SetUp changes directory, so that TearDown
  // has a path to return to.
  std::filesystem::path old_cwd = std::filesystem::current_path();
  // Shared by the load() calls of one test and not reset by the fixture. Tests that count the
  // messages of a single case therefore create a platform of their own.
  vz::Platform os;

  // A key left in the caller's environment would win over the file, so it is removed before the
  // test as well as after it.
  void SetUp() override {
    std::filesystem::current_path(dir.path());
    ::unsetenv(ServerConfig::API_KEY_ENV);
    // Quiet affects printing, not recording: warnings() and errors() still fill up, which is what
    // warned() and errored() depend on.
    os.quiet = true;
  }
  // The working directory and the environment belong to the whole process, so later tests would
  // inherit them if they were not put back. Leaving the directory also has to happen before dir is
  // destroyed.
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    ::unsetenv(ServerConfig::API_KEY_ENV);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so a load() on the next line reads the full text. Writing the same name again truncates
  // it, which lets one test try several contents.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir.file(name)) << text; }
  std::shared_ptr<ServerConfig> load(std::vector<std::string> args = {}) {
    return ServerConfig::load_from_args(args, os);
  }
  // Looks for a fragment in the recorded warnings, so a test can name the telling part of a
  // message and leave out the rest.
  bool warned(const std::string& text) const {
    for (const auto& w : os.warnings())
      if (w.find(text) != std::string::npos) return true;
    return false;
  }
  // Same search over errors(). A file that cannot be used as a whole is reported there, while a
  // single refused value is a warning.
  bool errored(const std::string& text) const {
    for (const auto& w : os.errors())
      if (w.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ConfigFixture, DefaultsWithoutFileOrArguments) {
  auto c = load();
  EXPECT_EQ(c->server_name, "Virivezir Server");
  EXPECT_EQ(c->server_description, "Virivezir dedicated server");
  EXPECT_EQ(c->server_region, "us-east");
  EXPECT_EQ(c->port, 7777);
  EXPECT_EQ(c->max_players, 32);
  EXPECT_EQ(c->tick_rate, 60);
  EXPECT_EQ(c->default_game_mode, "deathmatch");
  EXPECT_EQ(c->default_map, "arena_01");
  EXPECT_EQ(c->match_duration, 600);
  EXPECT_EQ(c->warmup_duration, 15);
  EXPECT_DOUBLE_EQ(c->respawn_time, 3.0);
  EXPECT_TRUE(c->api_enabled);
  EXPECT_TRUE(c->require_auth);
  EXPECT_EQ(c->max_input_rate, 64);
  // Debug and developer builds talk to the local development service, as the client does.
#ifdef VIRIVEZIR_DEBUG
  EXPECT_EQ(c->api_base_url, "http://127.0.0.1:7600/api");
#else
  EXPECT_EQ(c->api_base_url, std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/api");
#endif
  EXPECT_EQ(c->api_server_key, "");
  EXPECT_EQ(c->log_level, 2);
  EXPECT_EQ(c->log_file_path, "user://server.log");
  EXPECT_EQ(c->log_max_size_mb, 100);
  EXPECT_FALSE(c->rcon_enabled);
  EXPECT_EQ(c->rcon_port, 7780);
  EXPECT_EQ(c->map_rotation, (std::vector<std::string>{"arena_01", "arena_02", "arena_03"}));
  EXPECT_EQ(c->mode_rotation, (std::vector<std::string>{"deathmatch", "ctf", "turf"}));
  EXPECT_TRUE(os.warnings().empty());
  EXPECT_TRUE(os.errors().empty());
  // The whole text is compared, so adding, dropping or reordering a line of the summary means
  // changing this literal too.
  EXPECT_EQ(c->config_text(),
            "=== Server Configuration ===\nName: Virivezir Server\nPort: 7777\nMax Players: 32\n"
            "Game Mode: deathmatch\nMap: arena_01\nTick Rate: 60 Hz\nAPI: enabled\n============================\n");
  // The dictionary is nested like the file: the port sits under its section, while the map
  // rotation is a top-level list.
  vz::Variant d = c->to_dict();
  EXPECT_EQ(d["network"]["port"], 7777);
  EXPECT_EQ(d["game"]["default_map"], "arena_01");
  EXPECT_EQ(d["maps"].size(), 3u);
}

TEST_F(ConfigFixture, FileThenOverridesInOrder) {
  // The key "unknown" draws no warning: the exact list compared at the end of the test holds two
  // messages, both about command-line options.
  write("server.cfg", R"({"server": {"name": "Hub", "region": "eu-west"},
                          "network": {"port": 8000, "tick_rate": 30.9},
                          "game": {"default_mode": "ctf", "respawn_time": 1.5, "friendly_fire": false},
                          "security": {"max_input_rate": 100},
                          "rcon": {"enabled": true, "port": 7790, "password": "pw"},
                          "maps": ["arena_02"], "unknown": 1})");
  auto file_only = load();
  EXPECT_EQ(file_only->server_name, "Hub");
  EXPECT_EQ(file_only->server_region, "eu-west");
  EXPECT_EQ(file_only->port, 8000);
  EXPECT_EQ(file_only->tick_rate, 30);  // whole-number fields cut the fraction
  EXPECT_EQ(file_only->default_game_mode, "ctf");
  EXPECT_DOUBLE_EQ(file_only->respawn_time, 1.5);
  EXPECT_FALSE(file_only->friendly_fire);
  EXPECT_EQ(file_only->max_input_rate, 100);
  EXPECT_TRUE(file_only->rcon_enabled);
  EXPECT_EQ(file_only->rcon_port, 7790);
  EXPECT_EQ(file_only->rcon_password, "pw");
  // A list from the file replaces the default three maps; it is not appended to them.
  EXPECT_EQ(file_only->map_rotation, std::vector<std::string>{"arena_02"});
  EXPECT_EQ(file_only->mode_rotation.size(), 3u);
  EXPECT_EQ(file_only->max_players, 32);  // missing keys keep defaults

  // This load reads the same file again and puts the arguments on top. Neither --server nor the
  // bare "x" shows up in the warnings below, so both pass silently, while the misspelt --prot=1 is
  // reported.
  auto c = load({"--server", "--port=9000", "--name=", "--max-players", "--map=arena_03", "--port=9001",
                 "--tick-rate=120", "--log-level=3", "--mode=turf", "--password=join", "--prot=1", "x"});
  EXPECT_EQ(c->port, 9001);  // a later override wins, over the file too
  EXPECT_EQ(c->server_name, "");
  EXPECT_EQ(c->max_players, 32);  // no "=": ignored
  EXPECT_EQ(c->default_map, "arena_03");
  EXPECT_EQ(c->default_game_mode, "turf");
  EXPECT_EQ(c->tick_rate, 120);
  EXPECT_EQ(c->log_level, 3);
  EXPECT_EQ(c->server_password, "join");
  // A typo is named, and so is a known option without its value.
  EXPECT_EQ(os.warnings(), (std::deque<std::string>{"Option --max-players needs a value (--max-players=<value>), ignoring it",
                                                    "Unknown option --prot, ignoring it"}));
}

// Each file holds a different port, so the number reveals the source: 1111 would mean that the
// default file had been read despite --config.
TEST_F(ConfigFixture, LastConfigArgumentNamesTheFile) {
  write("server.cfg", R"({"network": {"port": 1111}})");
  write("a.cfg", R"({"network": {"port": 2222}})");
  write("b.cfg", R"({"network": {"port": 3333}})");
  EXPECT_EQ(load({"--config=" + dir.file("a.cfg"), "--config=" + dir.file("b.cfg")})->port, 3333);
  // A relative name is resolved against the working directory, which SetUp made the folder that
  // write() fills.
  EXPECT_EQ(load({"--config=a.cfg"})->port, 2222);
  // A file the operator named but that is missing is reported; the default
  // file missing is silent.
  EXPECT_EQ(load({"--config=missing.cfg"})->port, 7777);
  EXPECT_TRUE(warned("Could not open config file: missing.cfg, using defaults"));
}

TEST_F(ConfigFixture, BadOverridesKeepThePreviousValue) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    // A pointer to member lets one table check different integer settings with the same loop.
    int ServerConfig::*field;
    // Usually the default. In the row with two --port arguments it is 8000, because the first was
    // accepted before -1 was refused.
    int kept;
  };
  // The rows cover text that is no number, a number with trailing text, values outside the range,
  // a twenty-digit number too large for 64 bits, and a leading space, which common C conversions
  // such as strtol would skip.
  const std::vector<Case> cases = {
      {{"--port=abc"}, "Invalid value for --port: 'abc', keeping 7777", &ServerConfig::port, 7777},
      {{"--port=80x"}, "Invalid value for --port: '80x', keeping 7777", &ServerConfig::port, 7777},
      {{"--port="}, "Invalid value for --port: '', keeping 7777", &ServerConfig::port, 7777},
      {{"--port=70000"}, "Invalid value for --port: '70000', keeping 7777", &ServerConfig::port, 7777},
      {{"--port=8000", "--port=-1"}, "Invalid value for --port: '-1', keeping 8000", &ServerConfig::port, 8000},
      {{"--tick-rate=0"}, "Invalid value for --tick-rate: '0', keeping 60", &ServerConfig::tick_rate, 60},
      {{"--tick-rate=1001"}, "Invalid value for --tick-rate: '1001', keeping 60", &ServerConfig::tick_rate, 60},
      {{"--tick-rate=99999999999999999999"}, "Invalid value for --tick-rate: '99999999999999999999', keeping 60",
       &ServerConfig::tick_rate, 60},
      {{"--log-level=4"}, "Invalid value for --log-level: '4', keeping 2", &ServerConfig::log_level, 2},
      {{"--max-players=0"}, "Invalid value for --max-players: '0', keeping 32", &ServerConfig::max_players, 32},
      {{"--max-players= 5"}, "Invalid value for --max-players: ' 5', keeping 32", &ServerConfig::max_players, 32},
  };
  for (const auto& tc : cases) {
    // A new platform per row makes the count of one below mean one warning for this row alone.
    vz::Platform fresh;
    fresh.quiet = true;
    auto c = ServerConfig::load_from_args(tc.args, fresh);
    EXPECT_EQ((*c).*(tc.field), tc.kept) << tc.args.back();
    // This must be an ASSERT: calling front() on an empty container is undefined, so the test has
    // to stop here if nothing was recorded.
    ASSERT_EQ(fresh.warnings().size(), 1u) << tc.args.back();
    EXPECT_EQ(fresh.warnings().front(), tc.message);
  }
  // Edge values are accepted.
  auto c = load({"--tick-rate=1000", "--port=0", "--log-level=0"});
  // Together with the refusals above this pins the limits: a tick rate of 1000 passes and 1001
  // fails, port 0 passes and -1 fails.
  EXPECT_EQ(c->tick_rate, 1000);
  EXPECT_EQ(c->port, 0);
  EXPECT_EQ(c->log_level, 0);
}

// Each key is judged by itself: a refused one warns and keeps its default without stopping those
// after it. No error is recorded, because the file as a whole parses.
TEST_F(ConfigFixture, WrongTypesInTheFileKeepDefaults) {
  // Types are not converted: the string "8000" is no port, true is no player count and 1 is no
  // boolean. 1e300 is a valid JSON number but far beyond an int. One bad element, the 3 in
  // "modes", refuses the whole list, not just that element.
  write("server.cfg", R"({"server": "not a section",
                          "network": {"port": "8000", "tick_rate": 0, "max_players": true},
                          "game": {"friendly_fire": "yes", "respawn_time": -1, "default_map": 5,
                                   "match_duration": 1e300},
                          "logging": {"level": 9, "max_size_mb": 0},
                          "api": {"enabled": 1, "base_url": "http://elsewhere.example.org/api"},
                          "maps": [], "modes": ["ctf", 3]})");
  auto c = load();
  // A configuration built without file or arguments supplies the expected values, so this test
  // need not change when a default does.
  ServerConfig d;
  EXPECT_EQ(c->server_name, d.server_name);
  EXPECT_EQ(c->port, d.port);
  EXPECT_EQ(c->tick_rate, d.tick_rate);
  EXPECT_EQ(c->max_players, d.max_players);
  EXPECT_EQ(c->friendly_fire, d.friendly_fire);
  EXPECT_DOUBLE_EQ(c->respawn_time, d.respawn_time);
  EXPECT_EQ(c->default_map, d.default_map);
  EXPECT_EQ(c->match_duration, d.match_duration);
  EXPECT_EQ(c->log_level, d.log_level);
  EXPECT_EQ(c->log_max_size_mb, d.log_max_size_mb);
  EXPECT_EQ(c->api_enabled, d.api_enabled);
  EXPECT_EQ(c->api_base_url, d.api_base_url);
  EXPECT_EQ(c->map_rotation, d.map_rotation);
  EXPECT_EQ(c->mode_rotation, d.mode_rotation);
  for (const char* w : {"section \"server\" must be an object", "\"network\" \"port\"", "\"network\" \"tick_rate\"",
                        "\"network\" \"max_players\"", "\"game\" \"friendly_fire\"", "\"game\" \"respawn_time\"",
                        "\"game\" \"default_map\"", "\"game\" \"match_duration\"", "\"logging\" \"level\"",
                        "\"logging\" \"max_size_mb\"", "\"api\" \"enabled\"", "must use https",
                        "\"maps\" in config file is empty", "Invalid value for \"modes\""})
    EXPECT_TRUE(warned(w)) << w;
  EXPECT_TRUE(os.errors().empty());
}

TEST_F(ConfigFixture, BrokenFilesFallBackToDefaults) {
  // The text breaks off after the port, yet 8000 is not used: a failed parse contributes nothing,
  // not even the part that was readable.
  write("server.cfg", "{\"network\": {\"port\": 8000");
  EXPECT_EQ(load()->port, 7777);
  EXPECT_TRUE(errored("Failed to parse config file: "));
  // Valid JSON this time, but the root is an array, so it is refused with a different message and
  // the port inside it is not searched for.
  write("server.cfg", R"([{"network": {"port": 8000}}])");
  EXPECT_EQ(load({"--port=9000"})->port, 9000);  // overrides still apply
  EXPECT_TRUE(errored("Config file must contain a JSON object"));
}

// Refused text must neither reach a setting nor make the warning itself invalid UTF-8.
TEST_F(ConfigFixture, TextThatIsNotUtf8OrNoModeIsRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    std::string warning;
  };
  // Bad bytes appear in the message as U+FFFD, written here as ef bf bd. The two bytes e2 82 begin
  // a three-byte character that is cut short and yield two replacements, one for each byte. The
  // password row shows neither the refused value nor the previous one.
  const std::vector<Case> cases = {
      {{"--name=Bad\xff"}, "Invalid value for --name: 'Bad\xef\xbf\xbd' (not UTF-8 text), keeping 'Virivezir Server'"},
      {{"--map=arena\xc3"}, "Invalid value for --map: 'arena\xef\xbf\xbd' (not UTF-8 text), keeping 'arena_01'"},
      {{"--mode=\xe2\x82"}, "Invalid value for --mode: '\xef\xbf\xbd\xef\xbf\xbd' (not UTF-8 text), keeping 'deathmatch'"},
      {{"--mode=race"}, "Invalid value for --mode: 'race' (not a game mode (deathmatch, ctf or turf)), keeping 'deathmatch'"},
      {{"--map=../secret"}, "Invalid value for --map: '../secret' (not a map name), keeping 'arena_01'"},
      {{"--password=\xff"}, "Invalid value for --password: '...' (not UTF-8 text), keeping the previous value"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.args.front());
    vz::Platform fresh;
    fresh.quiet = true;
    auto c = ServerConfig::load_from_args(tc.args, fresh);
    ASSERT_EQ(fresh.warnings().size(), 1u);
    // The dump that follows is a real check: by default nlohmann's dump() throws on a string that
    // is not valid UTF-8, so a bad byte kept in a setting would surface there.
    EXPECT_EQ(fresh.warnings().front(), tc.warning);
    // Nothing refused reaches a later dump (registration, the game state).
    EXPECT_NO_THROW(nlohmann::json(c->to_dict()).dump());
    // Comparing whole dictionaries shows that the refusal left no entry changed, not merely the
    // one the flag names.
    EXPECT_EQ(c->to_dict(), ServerConfig().to_dict());
  }
  // A file is JSON, which is UTF-8 throughout: a stray byte fails the parse.
  write("server.cfg", "{\"server\": {\"name\": \"Bad\xff\"}, \"game\": {\"default_mode\": \"race\"}}");
  auto c = load();
  EXPECT_EQ(c->server_name, "Virivezir Server");
  EXPECT_TRUE(errored("Failed to parse config file"));
  // Now the file parses, so the values themselves are checked. The unknown mode is refused as the
  // default mode, and in the list it takes the valid "ctf" down with it.
  write("server.cfg", R"({"game": {"default_mode": "race"}, "modes": ["ctf", "race"]})");
  c = load();
  EXPECT_EQ(c->default_game_mode, "deathmatch");
  EXPECT_EQ(c->mode_rotation, ServerConfig().mode_rotation);
  EXPECT_TRUE(warned("\"game\" \"default_mode\" in config file (not a game mode"));
}

// Plain http to another host is refused, as the wrong-types test shows. A loopback address is
// taken, but still draws a warning.
TEST_F(ConfigFixture, LoopbackHttpIsAllowedWithAWarning) {
  write("server.cfg", R"({"api": {"base_url": "http://127.0.0.1:7600/api"}})");
  EXPECT_EQ(load()->api_base_url, "http://127.0.0.1:7600/api");
  EXPECT_TRUE(warned("plain http"));
}

// The sources are added one at a time, weakest first: file, then environment, then flag. The
// variable is still set for the last load, so the flag is shown to beat both others.
TEST_F(ConfigFixture, ServerKeyFromEnvironmentAndFlag) {
  write("server.cfg", R"({"api": {"server_key": "from-file"}})");
  EXPECT_EQ(load()->api_server_key, "from-file");
  ::setenv(ServerConfig::API_KEY_ENV, "from-env", 1);
  EXPECT_EQ(load()->api_server_key, "from-env");
  EXPECT_EQ(load({"--api-key=from-flag"})->api_server_key, "from-flag");
}

TEST_F(ConfigFixture, SecretsAreNeverPrinted) {
  // Each source gets its own distinct text, so a failure tells which one was printed.
  write("server.cfg", R"({"server": {"password": "JOINSECRET"}, "api": {"server_key": "FILEKEY"},
                          "rcon": {"password": "RCONSECRET"}})");
  // Wrong types force the refusal path, where a message could easily quote the value it rejects.
  write("bad.cfg", R"({"server": {"password": 424242}, "api": {"server_key": 737373},
                       "rcon": {"password": ["RCONLIST"]}})");
  ::setenv(ServerConfig::API_KEY_ENV, "ENVKEY", 1);
  os.quiet = false;  // let the warning output reach stderr too
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The bad port is there to provoke a warning that must be printed, which the test uses below to
  // show that the capture works.
  auto c = load({"--api-key=FLAGKEY", "--port=bad"});
  c->print_config();
  auto bad = load({"--config=bad.cfg"});
  bad->print_config();
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // Shows that the secrets really were loaded; otherwise their absence from the output would prove
  // nothing.
  EXPECT_EQ(c->api_server_key, "FLAGKEY");
  EXPECT_EQ(c->rcon_password, "RCONSECRET");
  // These two searches guard the loop below, which would also pass on empty output.
  EXPECT_NE(out.find("=== Server Configuration ==="), std::string::npos);
  EXPECT_NE(out.find("Invalid value for --port"), std::string::npos);
  for (const char* secret : {"JOINSECRET", "FILEKEY", "RCONSECRET", "ENVKEY", "FLAGKEY", "424242", "737373", "RCONLIST"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in:\n" << out;
}

}  // namespace

namespace {

TEST(ServerConfigExample, ShippedExampleIsTheTablesFileAtReleaseDefaults) {
  auto text = vz::files::read_text(std::string(VIRIVEZIR_SOURCE_DIR) + "/deploy/server.cfg.example");
  // The next step dereferences the result, so the test stops here if the file could not be read.
  ASSERT_TRUE(text);
  // ordered_json keeps keys in the order they were inserted instead of sorting them, so the file's
  // own order survives parsing.
  const nlohmann::ordered_json shipped = nlohmann::ordered_json::parse(*text);
  const nlohmann::ordered_json expected = ServerConfig::example_file();
  EXPECT_EQ(shipped, expected) << "deploy/server.cfg.example should read:\n" << expected.dump(2);
  vz::Platform os;
  os.quiet = true;
  auto c = ServerConfig::load_from_file(std::string(VIRIVEZIR_SOURCE_DIR) + "/deploy/server.cfg.example", os);
  EXPECT_TRUE(os.warnings().empty());
  EXPECT_TRUE(os.errors().empty());
  // Must hold in a debug build too, where the built-in default is the local service, so the
  // address has to come from the file.
  EXPECT_EQ(c->api_base_url, ServerConfig::production_api_base_url());
}

// The table is the one place a setting is declared: every row is documented,
// reachable and checked by the parser that the table drives.
TEST(ServerSettingsTable, EveryRowIsDocumentedParsedAndRangeChecked) {
  const auto rows = ServerConfig::settings();
  const std::string help = ServerConfig::help_text();
  std::set<std::string> flags, keys;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.section + "." + r.key + " --" + r.flag);
    EXPECT_FALSE(r.help.empty());
    EXPECT_FALSE(r.key.empty() && r.flag.empty()) << "a setting nothing can set";
    if (!r.flag.empty()) {
      // insert() reports false in second when the value was already in the set, which exposes two
      // rows sharing a flag. The file keys are checked the same way.
      EXPECT_TRUE(flags.insert(r.flag).second) << "flag twice";
      EXPECT_NE(help.find("--" + r.flag + "=<"), std::string::npos);
    }
    if (!r.key.empty()) {
      const std::string where = r.section.empty() ? r.key : r.section + "." + r.key;
      EXPECT_TRUE(keys.insert(where).second) << "key twice";
      // The spaces around the name keep it from matching inside a longer one, such as a key that
      // merely starts with the same letters.
      const auto at = help.find("  " + where + " ");
      ASSERT_NE(at, std::string::npos);
      // Cuts out this row's single line, so that help text belonging to a neighbouring row cannot
      // satisfy the checks.
      const std::string line = help.substr(at, help.find('\n', at) - at);
      EXPECT_NE(line.find(r.help), std::string::npos) << line;
      // Compares two booleans, so it fails both when the note is missing and when it is there
      // without reason.
      EXPECT_EQ(line.find("(no effect yet)") != std::string::npos, r.no_effect) << line;
    }
    // The parser takes the row's range: one past either end is refused and
    // the value kept, the end itself is taken.
    if (!r.range.empty() && !r.flag.empty() && r.kind == "whole number") {
      // The search starts at index 1 so that a minus sign in front of the lower bound is not taken
      // for the separator. A range written 1-1000 gives lo 1 and hi 1000, and the loop then tries
      // 0 and 1001.
      const auto dash = r.range.find('-', 1);
      const long long lo = std::stoll(r.range.substr(0, dash)), hi = std::stoll(r.range.substr(dash + 1));
      for (long long v : {lo - 1, hi + 1}) {
        vz::Platform os;
        os.quiet = true;
        ServerConfig c;
        c.apply_override(r.flag, std::to_string(v), os);
        EXPECT_EQ(os.warnings().size(), 1u) << v;
      }
      vz::Platform os;
      os.quiet = true;
      ServerConfig c;
      c.apply_override(r.flag, std::to_string(hi), os);
      EXPECT_TRUE(os.warnings().empty());
    }
    // A fresh configuration holds the row's default, file and table agree.
    if (!r.key.empty() && r.kind != "secret") {
      // Builds a file with just this one setting, at the top level if the row has no section and
      // nested under its section otherwise.
      nlohmann::ordered_json file = nlohmann::ordered_json::object();
      if (r.section.empty()) file[r.key] = nlohmann::ordered_json::parse(r.default_json);
      else file[r.section][r.key] = nlohmann::ordered_json::parse(r.default_json);
      vz::Platform os;
      os.quiet = true;
      ServerConfig c;
      c.apply_file(file, os);
      for (const auto& w : os.warnings())  // a debug build's local service is plain http, said once
        EXPECT_NE(w.find("plain http"), std::string::npos) << w;
      // Applying a row's default must change nothing. If the table and the member's initial value
      // drift apart, the dictionaries differ here.
      EXPECT_EQ(c.to_dict(), ServerConfig().to_dict());
    }
  }
  // Written out by hand on purpose of comparison: adding or removing a flag in the table fails
  // here until this list is changed as well.
  EXPECT_EQ(flags, (std::set<std::string>{"name", "port", "max-players", "mode", "map", "password", "api-key",
                                          "log-level", "tick-rate"}));
}

}  // namespace
