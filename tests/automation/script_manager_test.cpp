// Saved scripts and the console's "script" commands: the five defaults, the
// file they live in, one library shared by every ship, bad files kept as
// backups, limits, and the defaults flying a ship.
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "scripts/automation/ship_script_library.h"
#include "scripts/core/combat/energy_system.h"
#include "tests/automation/automation_fixture.h"

using automation_test::AutomationTest;
using game::BaseShip;
using game::ShipScriptManager;
using Mode = game::AutopilotSystem::AutopilotMode;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison instead of an exception.
std::string read(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// line runs. Existing content is replaced.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The order in which a first start lists the defaults. It is not alphabetical, unlike the file,
// and later tests rely on the difference.
const std::vector<std::string> DEFAULT_ORDER{"auto_defend", "patrol_defend", "evasive", "hunter", "escort"};

}  // namespace

// Creating a manager with no file present both fills the list and writes the file. The two orders
// differ on purpose in the checks: the list keeps the built-in order, the file is sorted.
TEST_F(AutomationTest, FirstStartWritesTheFiveDefaultsSortedByName) {
  ShipScriptManager* m = scripts(ship());
  EXPECT_EQ(m->get_script_list(), DEFAULT_ORDER);
  const std::string text = read(user_dir.file("ship_scripts.json"));
  // rfind with position 0 is a starts-with test. The doubled backslash looks for the escaped
  // newline as JSON stores it, and the two spaces fix the indentation.
  EXPECT_EQ(text.rfind("{\n  \"auto_defend\": \"# Auto Defend\\n", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');
  // The ordered variant keeps keys as they stand in the file. Plain nlohmann::json would sort them
  // itself and hide a wrong order.
  auto file = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"auto_defend", "escort", "evasive", "hunter", "patrol_defend"}));
  EXPECT_EQ(file["hunter"], m->get_script_source("hunter"));
  EXPECT_EQ(m->get_script_source("hunter").back(), '\n');

  // The next start (a fresh game) lists them in the file's order.
  vz::SceneTree next;
  next.os().quiet = true;
  // Adding the manager to the root is enough to load the library; it needs no ship for that.
  auto* again = next.get_root()->add_child(std::make_unique<ShipScriptManager>());
  EXPECT_EQ(again->get_script_list(), keys);
}

// The rows run on one manager and build on each other, so their order is part of the test. A bare
// "run" fails at first because nothing is loaded, and after "run empty" the status still names
// empty as loaded. A new row can change the replies of those after it, such as the second listing.
TEST_F(AutomationTest, ConsoleScriptCommandsReplyExactly) {
  BaseShip* s = ship();
  ShipScriptManager* m = scripts(s);
  using W = std::vector<std::string>;
  struct Case {
    W words;
    std::string reply;
  } cases[] = {
      {{}, ShipScriptManager::help_text()},
      {{"help"}, ShipScriptManager::help_text()},
      {{"frobnicate"}, "Unknown script command: frobnicate"},
      {{"LIST"}, "Available scripts:\n  - auto_defend\n  - patrol_defend\n  - evasive\n  - hunter\n  - escort"},
      {{"run"}, "Failed to start script: No script loaded"},
      {{"run", "nosuch"}, "Script 'nosuch' not found"},
      {{"load", "nosuch"}, "Failed to load script 'nosuch'"},
      {{"load"}, "Usage: script load <name>"},
      {{"stop"}, "No script running"},
      {{"save", "x"}, "Usage: script save <name> <source...>"},
      {{"save", "patrol", "thrust", "50"}, "Script 'patrol' saved"},
      {{"save", "empty", "#", "nothing"}, "Script 'empty' saved"},
      {{"run", "empty"}, "Failed to start script: Script is empty or invalid"},
      {{"status"}, "Status: STOPPED\nLoaded: empty\nLast error: Script is empty or invalid"},
      {{"run", "hunter"}, "Script 'hunter' running"},
      {{"list"},
       "Available scripts:\n  - auto_defend\n  - patrol_defend\n  - evasive\n  - hunter [RUNNING]\n  - escort\n"
       "  - patrol\n  - empty"},
      {{"status"}, "Status: RUNNING\nScript: hunter"},
      {{"stop"}, "Script stopped"},
      {{"delete"}, "Usage: script delete <name>"},
      {{"delete", "nosuch"}, "Script 'nosuch' not found"},
      {{"load", "patrol"}, "Script 'patrol' loaded"},
      {{"delete", "patrol"}, "Script 'patrol' deleted"},
      {{"run"}, "Failed to start script: Script 'patrol' not found"},
      {{"save", std::string(65, 'n'), "thrust"},
       fmt::format("Failed to save script '{}': names have at most 64 characters", std::string(65, 'n'))},
      {{"save", "big", std::string(70000, 'x')}, "Failed to save script 'big': scripts have at most 65536 bytes"},
  };
  for (const Case& c : cases) {
    // The first row has no words, so words[0] must not be touched for it.
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0]);
    EXPECT_EQ(m->execute_console_command(c.words), c.reply);
  }
  // A deleted script reads as empty text, the same as a name without a script.
  EXPECT_EQ(m->get_script_source("patrol"), "");
  // The refused save left nothing behind under its name.
  EXPECT_FALSE(m->has_script("big"));
  EXPECT_EQ(m->get_current_script_name(), "patrol");  // deleting does not unload
}

TEST_F(AutomationTest, RunAndStopDriveTheShipAndSignal) {
  BaseShip* s = ship();
  ShipScriptManager* m = scripts(s);
  // One list takes all three signals, so the comparison below also checks their order relative to
  // each other.
  std::vector<std::string> events;
  m->script_started.connect([&](const std::string& n) { events.push_back("started " + n); });
  m->script_stopped.connect([&](const std::string& n) { events.push_back("stopped " + n); });
  m->script_error.connect([&](const std::string& e) { events.push_back("error " + e); });
  // Text that is run directly has no saved name and is announced as "inline".
  EXPECT_TRUE(m->run_script("thrust 60"));
  EXPECT_FLOAT_EQ(s->input_thrust, 0.6f);
  EXPECT_TRUE(m->is_script_running());
  EXPECT_FALSE(m->run_script("# nothing"));  // refused: the running script stays
  EXPECT_TRUE(m->is_script_running());
  EXPECT_TRUE(m->load_script("evasive"));
  // Without an argument, the script loaded just before is run, here evasive.
  EXPECT_TRUE(m->run_script());
  m->stop_script();
  // Stopping a second time signals again, which is why "stopped evasive" is expected twice.
  m->stop_script();
  // Stopping also releases the thrust instead of leaving the last command in force.
  EXPECT_EQ(s->input_thrust, 0.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"started inline", "error Script is empty or invalid", "started evasive",
                                              "stopped evasive", "stopped evasive"}));
}

// Changes alternate between two managers, so a library held separately by each ship would fail at
// the first check.
TEST_F(AutomationTest, OneLibraryIsSharedByEveryShip) {
  ShipScriptManager* a = scripts(ship());
  ShipScriptManager* b = scripts(ship({100, 0, 0}));
  ASSERT_TRUE(a->save_script("sweep", "thrust 30\nwhen damaged\n  evade\nend\n"));
  EXPECT_TRUE(b->has_script("sweep"));
  b->delete_script("auto_defend");
  EXPECT_FALSE(a->has_script("auto_defend"));
  // Both ships' changes are in the file: neither wrote over the other.
  auto file = nlohmann::json::parse(read(user_dir.file("ship_scripts.json")));
  EXPECT_TRUE(file.contains("sweep"));
  EXPECT_FALSE(file.contains("auto_defend"));
  // Five defaults, plus sweep, minus auto_defend.
  EXPECT_EQ(file.size(), 5u);

  // Limits hold on save as on run: count, handlers.
  std::string many, error;
  for (int i = 0; i < 65; ++i) many += "when damaged\n  fire\nend\n";
  EXPECT_FALSE(a->save_script("many", many, &error));
  EXPECT_EQ(error, "line 193: more than 64 event handlers");
  // The list holds 5 names here, so the loop adds s5 to s127, 123 scripts, and ends exactly at the
  // limit of 128.
  for (size_t i = a->get_script_list().size(); i < game::ShipScriptLibrary::MAX_SCRIPTS; ++i)
    ASSERT_TRUE(a->save_script(fmt::format("s{}", i), "thrust"));
  // The other ship's manager is refused as well, because the count belongs to the shared library.
  EXPECT_FALSE(b->save_script("one_more", "thrust", &error));
  EXPECT_EQ(error, "at most 128 scripts can be saved");
  EXPECT_TRUE(b->save_script("sweep", "thrust 40"));  // replacing is fine
  // Puts the multi-line text back, so that the reload below tests line breaks and not the short
  // replacement.
  ASSERT_TRUE(b->save_script("sweep", "thrust 30\nwhen damaged\n  evade\nend\n"));

  // Reloaded in a fresh game, the multi-line script is whole.
  vz::SceneTree next;
  next.os().quiet = true;
  auto* c = next.get_root()->add_child(std::make_unique<ShipScriptManager>());
  // The line breaks pass through the JSON file and back unchanged, including the last one.
  EXPECT_EQ(c->get_script_source("sweep"), "thrust 30\nwhen damaged\n  evade\nend\n");
}

// A file that cannot be used is copied aside before the defaults replace it, so a player's text is
// not lost. The first case is broken JSON, the second is valid JSON of the wrong kind. They run in
// this order because the second must find the .bak name taken and move on to .bak.1.
TEST_F(AutomationTest, ABadScriptsFileIsKeptAsABackupNotOverwritten) {
  struct Case {
    const char* text;
    const char* backup;
  } cases[] = {
      {"{\"mine\": \"thrust 50\", oops", "ship_scripts.json.bak"},
      {"[\"not\", \"an object\"]", "ship_scripts.json.bak.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(user_dir.file("ship_scripts.json"), c.text);
    // A new tree for each case makes the manager read the file just written instead of using a
    // library loaded earlier.
    vz::SceneTree t;
    t.os().quiet = true;
    auto* m = t.get_root()->add_child(std::make_unique<ShipScriptManager>());
    EXPECT_EQ(m->get_script_list(), DEFAULT_ORDER);
    // The backup must match the bad text exactly, since it may be all that is left of the scripts.
    EXPECT_EQ(read(user_dir.file(c.backup)), c.text);
    // The original name now holds a readable file with the five defaults.
    EXPECT_EQ(nlohmann::json::parse(read(user_dir.file("ship_scripts.json"))).size(), 5u);
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_FALSE(t.os().warnings().empty());
    EXPECT_EQ(t.os().warnings().front(), "Failed to parse ship scripts file");
  }
  EXPECT_EQ(read(user_dir.file("ship_scripts.json.bak")), cases[0].text);  // the first backup survives

  // Members that are not text are skipped; the rest load.
  write(user_dir.file("ship_scripts.json"), R"({"ok": "thrust 10", "num": 5, "list": ["fire"]})");
  vz::SceneTree t;
  t.os().quiet = true;
  auto* m = t.get_root()->add_child(std::make_unique<ShipScriptManager>());
  // The number and the list are dropped without rejecting the file. The defaults are not added
  // either, because a usable file was found.
  EXPECT_EQ(m->get_script_list(), std::vector<std::string>{"ok"});
}

// Runs each default by name on a new ship with an enemy 150 away, and checks what it visibly does.
// The manager processes the events itself here as frames pass; the test does not call
// process_events.
TEST_F(AutomationTest, TheFiveDefaultScriptsFlyTheShip) {
  body("planets", {0, 0, 3000}, "Far");
  BaseShip* enemy = ship({0, 0, -150}, 0.0f, 2, false, "Raider");
  enemy->has_repel = true;
  struct Case {
    const char* name;
    // Puts the ship into the state the script reacts to, such as 10 percent energy for evasive or
    // a fresh hit for escort.
    std::function<void(BaseShip*)> arrange;
    std::function<void(BaseShip*, const std::vector<std::string>&)> check;
  } cases[] = {
      {"auto_defend", [](BaseShip*) {},
       [](BaseShip*, const std::vector<std::string>& shots) { EXPECT_FALSE(shots.empty()); }},
      {"patrol_defend", [](BaseShip* s) { s->take_damage(20.0f, 2); },
       [](BaseShip* s, const std::vector<std::string>& shots) {
         EXPECT_FALSE(shots.empty());
         EXPECT_GE(s->input_thrust, 0.5f);
       }},
      {"evasive", [](BaseShip* s) { s->energy->current_energy = s->energy->get_effective_max() * 0.1f; },
       [](BaseShip* s, const std::vector<std::string>&) { EXPECT_FLOAT_EQ(s->input_thrust, 1.0f); }},
      {"hunter", [](BaseShip*) {},
       [&](BaseShip* s, const std::vector<std::string>& shots) {
         // This check compares with the enemy created above, so its lambda captures by reference.
         EXPECT_EQ(s->get_current_target(), enemy);
         EXPECT_NE(std::find(shots.begin(), shots.end(), "bomb"), shots.end());
       }},
      {"escort",
       [](BaseShip* s) {
         s->has_repel = true;
         s->take_damage(20.0f, 2);
       },
       [](BaseShip* s, const std::vector<std::string>& shots) {
         EXPECT_EQ(autopilot(s)->get_current_mode(), Mode::FOLLOW);
         EXPECT_NE(std::find(shots.begin(), shots.end(), "repel"), shots.end());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ship starts at heading 1 rather than 0, so the enemy on the -z side is not straight
    // ahead.
    BaseShip* s = ship({0, 0, 0}, 1.0f);
    std::vector<std::string> shots;
    s->weapon_fired.connect([&](const std::string& w, glm::vec3, glm::vec3) { shots.push_back(w); });
    ShipScriptManager* m = scripts(s);
    // Arranged before the script starts, so its events can hold from the first frame; only two
    // frames follow.
    c.arrange(s);
    ASSERT_EQ(m->execute_console_command({"run", c.name}), std::string("Script '") + c.name + "' running");
    frames(2);
    c.check(s, shots);
    // Removes the ship, so the next case starts with a new one on the same spot.
    s->queue_free();
    frames(1);
  }
}
