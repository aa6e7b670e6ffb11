/*
 * Types commands into a ship console and checks the reply of each together with the state it
 * should leave in the ship's systems. Most tests hand a table of lines to one helper, which runs
 * them in order on a single console, so a line sees what the lines before it did, and reordering a
 * table can change its replies. The last test swaps the full ship for a bare node, then for no
 * ship at all, to pin the replies given when a system is absent.
 */
#include <functional>

#include "tests/console/console_fixture.h"

using namespace console_test;
using Mode = game::AutopilotSystem::AutopilotMode;

namespace {

// One step of a table: what is typed, the exact reply expected, and an optional look at the ship
// afterwards. The check may be left out, since an empty function is skipped.
struct Line {
  // Holds a bare pointer, not a copy. Some tables pass c_str() of a string built in place, such as
  // "override " plus an id; that works because the temporary lives until the whole walk() call has
  // ended. A table stored in a variable first would be left with dangling pointers.
  const char* typed;
  std::string reply;
  std::function<void()> check = nullptr;
};

// Marks a step whose reply is not compared as a whole. Its check reads the reply from last
// instead, as the "script list" step does.
const std::string ANY_REPLY = "<checked below>";

class CommandsTest : public ConsoleTest {
 protected:
  // Reply to the most recent line, kept as a member so that a check, which takes no arguments, can
  // still search it.
  std::string last;
  // The base set-up must come first: it creates the ship that make_console() binds the console to.
  void SetUp() override {
    ConsoleTest::SetUp();
    make_console();
  }
  // Runs the steps in order on the same console. A mismatch is recorded without stopping, so one
  // wrong reply can bring further failures in later steps that build on it.
  void walk(const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      // Adds the typed text to any failure in this step; without it every mismatch would point at
      // the same line of the loop.
      SCOPED_TRACE(l.typed);
      last = console->execute_command(l.typed);
      if (l.reply != ANY_REPLY) {
        EXPECT_EQ(last, l.reply);
      }
      // Runs after the command and after last is set, so it sees the state the command left
      // behind.
      if (l.check) l.check();
    }
  }
};

}  // namespace

// Covers what happens to a line before any command acts on it: blanks count as nothing, outer
// spaces and letter case do not matter, and a line one character over the limit is refused. The
// reply expected for "status of everything" is produced by running "status" while the table is
// being built, before the first step runs; this holds because no step here changes the ship.
TEST_F(CommandsTest, ReadingTheLine) {
  walk({
      {"", "No command entered."},
      {"   \t ", "No command entered."},
      {"fly", "Unknown command: fly. Type 'help' for available commands."},
      {"  STATUS  ", "=== SHIP STATUS ===\n"
                     "Hull Integrity: 100.0% [NOMINAL]\n"
                     "  Forward: 100% | Port: 100% | Starboard: 100% | Aft: 100%\n"
                     "Engines: 2/2 online (100% thrust)\n"
                     "Autopilot: OFF"},
      {"status of everything", console->execute_command("status")},
      {"HeLp StAtUs", "No help available for: status"},
      {std::string(game::ConsoleCommands::MAX_LINE_LENGTH + 1, 'a').c_str(),
       "Command too long (at most 4096 characters)."},
  });
  // The outer spaces go, but each inner space separates, so two in a row leave an empty word
  // between them. That empty word is why "engines  on" is answered with the usage text in the next
  // test.
  EXPECT_EQ(game::ConsoleCommands::split_line(" Engines  ON "), (std::vector<std::string>{"engines", "", "on"}));
}

// Engine 1 is destroyed and engine 0 stays whole, so the commands for all engines are judged by
// engine 0 alone. Ids are read as signed whole numbers: "+0" means 0, -1 is merely not found, and
// a number too long for 64 bits is held at the largest value, 9223372036854775807.
TEST_F(CommandsTest, Engines) {
  engines->damage_engine(1, 200.0f);
  tree.step(FRAME);  // the frame's pass marks it destroyed
  walk({
      {"engines", "Engines: 1 online, 0 offline, 0 damaged, 1 destroyed"},
      {"engines off", "All engines set to OFFLINE",
       [&] { EXPECT_EQ(engines->get_engine_status(0)->status, game::EngineSystem::OFFLINE); }},
      {"engines on", "All engines set to ONLINE",
       [&] { EXPECT_EQ(engines->get_engine_status(0)->status, game::EngineSystem::ONLINE); }},
      {"engines off 0", "Engine 0 set to OFFLINE",
       [&] { EXPECT_EQ(engines->get_engine_status(0)->status, game::EngineSystem::OFFLINE); }},
      {"ENGINES ON +0", "Engine 0 set to ONLINE"},
      {"engines off 1", "Engine 1 is destroyed."},
      {"engines off 7", "Engine 7 not found."},
      {"engines off -1", "Engine -1 not found."},
      {"engines off 99999999999999999999999", "Engine 9223372036854775807 not found."},
  });
  // None of these may change an engine.
  walk({
      {"engines  on", "Usage: engines [on|off] [engine_id]"},
      {"engines off abc", "Usage: engines [on|off] [engine_id]"},
      {"engines off 1.5", "Usage: engines [on|off] [engine_id]"},
      {"engines off 0 1", "Usage: engines [on|off] [engine_id]"},
      {"engines start", "Usage: engines [on|off] [engine_id]"},
  });
  // The last valid command switched engine 0 on, so a malformed "off" that slipped through would
  // show here as OFFLINE.
  EXPECT_EQ(engines->get_engine_status(0)->status, game::EngineSystem::ONLINE);
}

// Warp commands reject extra words, while the shield command ignores them, as "shields off please"
// shows. Aborting gives the same reply whether or not a charge is running.
TEST_F(CommandsTest, WarpAndShield) {
  walk({
      {"warp", "UNAVAILABLE"},  // docked and not started: not ready
      {"warp engage", "Warp drive not ready.", [&] { EXPECT_FALSE(ship->is_warp_charging); }},
      {"warp abort", "Warp sequence aborted."},
      {"warp now", "Usage: warp [engage|abort]"},
      {"warp engage now", "Usage: warp [engage|abort]"},
  });
  // This flag alone moves the warp reply from UNAVAILABLE to READY; the ship has not left its
  // dock.
  ship->is_initialized = true;
  walk({
      {"warp", "READY"},
      {"warp engage", "Engaging warp drive...", [&] { EXPECT_TRUE(ship->is_warp_charging); }},
      {"warp abort", "Warp sequence aborted.", [&] { EXPECT_FALSE(ship->is_warp_charging); }},
      {"shield", "SHIELDS ONLINE - Energy drain active.", [&] { EXPECT_TRUE(ship->has_shield); }},
      {"shields off please", "SHIELDS OFFLINE.", [&] { EXPECT_FALSE(ship->has_shield); }},
  });
}

// Replies show whole numbers while the waypoint keeps its fractions: -120.4 and 20.6 print as
// (-120, 21). Words that are no number, nan, and 1e300, which no float can hold, are refused, and
// the check after the last bad line proves that none of them set a waypoint. A bare "route loop"
// only reports; "maybe" turns looping off and "YES" turns it on.
TEST_F(CommandsTest, AutopilotWaypointAndRoute) {
  walk({
      {"autopilot", "OFFLINE"},
      {"autopilot patrol", "Autopilot: PATROL mode engaged.",
       [&] { EXPECT_EQ(autopilot->current_mode, Mode::PATROL); }},
      {"autopilot hold", "Autopilot: HOLD POSITION mode engaged.",
       [&] { EXPECT_EQ(autopilot->current_mode, Mode::HOLD_POSITION); }},
      {"autopilot orbit", "Usage: autopilot [off|patrol|hold|follow|orbit]"},
      {"autopilot off", "Autopilot disengaged. Manual control restored.",
       [&] { EXPECT_EQ(autopilot->current_mode, Mode::OFF); }},
      {"waypoint", "No waypoint set. Usage: waypoint add <x> <z>"},
      {"waypoint add 100", "Usage: waypoint add <x> <z>"},
      {"waypoint add abc 20", "Usage: waypoint add <x> <z>"},
      {"waypoint add nan 20", "Usage: waypoint add <x> <z>"},
      {"waypoint add 1e300 20", "Usage: waypoint add <x> <z>"},
      {"waypoint add 10 20 30", "Usage: waypoint add <x> <z>", [&] { EXPECT_FALSE(autopilot->has_waypoint()); }},
      {"waypoint add -120.4 +20.6", "Waypoint set: (-120, 21)",
       [&] { EXPECT_EQ(autopilot->get_waypoint(), glm::vec3(-120.4f, 0.0f, 20.6f)); }},
      {"waypoint", "Current waypoint: (-120, 21)"},
      {"waypoint goto 300 -50", "Navigating to (300, -50)",
       [&] { EXPECT_EQ(autopilot->current_mode, Mode::WAYPOINT); }},
      {"waypoint goto", "Usage: waypoint goto <x> <z>"},
      {"waypoint clear", "Waypoint cleared", [&] { EXPECT_FALSE(autopilot->has_waypoint()); }},
      {"waypoint remove", "Usage: waypoint [add|clear|goto] <x> <z>"},
      {"route", "No route defined. Usage: route add <x> <z>"},
      {"route start", "No waypoints in route. Use 'route add <x> <z>' first."},
      {"route add 5", "Usage: route add <x> <z>"},
      {"route add 1 2", "Waypoint added. Route has 1 waypoints."},
      {"route add 3.6 -4", "Waypoint added. Route has 2 waypoints."},
      {"route", "Route waypoints (2):\n  1: (1, 2)\n  2: (4, -4)"},
      {"route loop", "Route looping is ON"},
      {"route loop maybe", "Route looping disabled"},
      {"route loop", "Route looping is OFF"},
      {"route loop YES", "Route looping enabled"},
      {"route start", "Following route with 2 waypoints", [&] { EXPECT_EQ(autopilot->current_mode, Mode::ROUTE); }},
      {"route clear", "Route cleared", [&] { EXPECT_TRUE(autopilot->get_route_waypoints().empty()); }},
      {"route reverse", "Usage: route [add|clear|start|loop] [args]"},
  });
}

TEST_F(CommandsTest, OverrideAlerts) {
  const std::string id = alerts->trigger_alert(game::AlertSystem::ENGINE_OVERHEAT, "Engine hot");
  // The final false makes this alert one that cannot be overridden.
  const std::string locked = alerts->trigger_alert(game::AlertSystem::ENGINE_FAILURE, "Engine out",
                                                   game::AlertSystem::CRITICAL, false);
  // Typing the id in small letters shows that case does not matter and that the reply gives the id
  // back in capitals. An id that was never raised gets the same refusal as a locked one.
  std::string lower = id;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  walk({
      {"override", "Usage: override <alert_id>"},
      {"override a b", "Usage: override <alert_id>"},
      {("override " + lower).c_str(), "Alert " + id + " overridden. Proceed with caution.",
       [&] { EXPECT_EQ(alerts->get_overridden_alerts().size(), 1u); }},
      {("override " + locked).c_str(), "Cannot override alert " + locked + "."},
      {"override [color=red]x", "Cannot override alert [COLOR=RED]X."},
  });
}

// The order matters: "run" without a name fails until a script has been loaded, and after a stop
// it starts sweep again. Saving lowers the case of the source but keeps its three spaces.
TEST_F(CommandsTest, Scripts) {
  walk({
      {"stop", "No script running"},
      {"run", "Failed to start script: No script loaded"},
      {"run ghost", "Script 'ghost' not found"},
      {"script save sweep THRUST   30", "Script 'sweep' saved",
       [&] { EXPECT_EQ(scripts->get_script_source("sweep"), "thrust   30"); }},
      {"script list", ANY_REPLY, [&] { EXPECT_NE(last.find("\n  - sweep"), std::string::npos) << last; }},
      {"run sweep", "Script running: sweep", [&] { EXPECT_TRUE(scripts->is_script_running()); }},
      {"script status", "Status: RUNNING\nScript: sweep"},
      {"stop now", "Script stopped", [&] { EXPECT_FALSE(scripts->is_script_running()); }},
      {"run", "Script running: sweep"},
      {"run sweep extra", "Usage: run [name]"},
      {"script fly", "Unknown script command: fly"},
      {"script", game::ShipScriptManager::help_text()},
  });
}

TEST_F(CommandsTest, HelpTexts) {
  const std::string list = console->execute_command("help");
  EXPECT_EQ(list.substr(0, list.find('\n')), "Available commands:");
  EXPECT_NE(list.find("\n  status    - Full ship status report\n"), std::string::npos);
  EXPECT_NE(list.find("\n  help      - Show this help [command]"), std::string::npos);
  // The plural works as a command, yet the list leaves it out.
  EXPECT_EQ(list.find("\n  shields"), std::string::npos);
  // Counts line breaks, so adding a command to the list means raising this number.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 12);
  walk({
      {"help engines", "engines [on|off] [engine_id] - Control individual or all engines"},
      {"help warp", "warp [engage|abort] - Control warp drive"},
      {"help waypoint", "waypoint commands:\n"
                        "  waypoint add <x> <z> - Add waypoint at coordinates\n"
                        "  waypoint clear       - Clear current waypoint\n"
                        "  waypoint goto <x> <z>- Navigate to coordinates"},
      {"help route", "route commands:\n"
                     "  route add <x> <z>    - Add waypoint to route\n"
                     "  route clear          - Clear all route waypoints\n"
                     "  route start          - Begin following route\n"
                     "  route loop [on|off]  - Toggle route looping"},
      {"help engines warp", "No help available for: engines warp"},
  });
}

// Uses the plain fixture, because the derived one would already have bound a console to the full
// ship.
TEST_F(ConsoleTest, CommandsWithoutTheirSystems) {
  // A bare ship: nothing but the node.
  auto bare = std::make_unique<vz::Node3D>("Bare");
  vz::Node3D* node = tree.get_root()->add_child(std::move(bare));
  // Overrides nothing but the node, so every other answer comes from the defaults of the base
  // view.
  struct BareShip : game::ConsoleShip {
    vz::Node* n;
    vz::Node* ship_node() const override { return n; }
  };
  auto view = std::make_unique<BareShip>();
  // Must be set before the view is moved into the console on the next line.
  view->n = node;
  make_console(false)->bind(std::move(view));
  struct Case {
    const char* typed;
    const char* reply;
  } cases[] = {
      {"engines off", "Engine system not available."}, {"warp engage", "Warp drive not available."},
      {"autopilot patrol", "Autopilot system not available."}, {"waypoint", "Autopilot system not available."},
      {"route start", "Autopilot system not available."}, {"override X_1", "Alert system not available."},
      {"shield", "ERROR: Shield system not available."}, {"script list", "Script system not available."},
      {"run", "Script system not available."}, {"stop", "Script system not available."},
      {"status", "=== SHIP STATUS ==="},
  };
  for (const auto& c : cases) EXPECT_EQ(console->execute_command(c.typed), c.reply) << c.typed;

  // A second console that is never bound. Only the shield reply tells a missing ship from a
  // missing system; warp answers the same in both cases.
  auto* unbound = tree.get_root()->add_child(game::make_ship_console());
  EXPECT_EQ(unbound->execute_command("shield"), "ERROR: No ship connected.");
  EXPECT_EQ(unbound->execute_command("warp"), "Warp drive not available.");
}
