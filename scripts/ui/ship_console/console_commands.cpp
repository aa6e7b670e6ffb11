/*
 * Turns one typed console line into one text reply. execute checks the length, lets split_line
 * make lower-case words, finds the first word in COMMANDS and hands the remaining words to that
 * row's handler. The handlers share one signature and keep no state between lines; whatever a
 * command changes lives in the systems that ConsoleTargets points to. A handler that needs a
 * system tests its pointer first, and numeric arguments go through whole_number or point_args
 * before a system is asked to act on them. The same table feeds help_list, so dispatch and the
 * help listing cannot drift apart.
 */
#include "scripts/ui/ship_console/console_commands.h"

#include <cstdlib>
#include <cctype>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/ui/ship_console/console_ship.h"

namespace game {

namespace {

using Args = std::vector<std::string>;
using Mode = AutopilotSystem::AutopilotMode;

// The line feed goes before each line but the first, so a reply has no trailing break; an empty
// list gives an empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string upper(std::string s) {
  // The lambda takes an unsigned char because std::toupper is undefined for negative values, which
  // plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// A whole word that is a whole number: "12", "-3", "+4". Out-of-range
// numbers are numbers too, saturated, so they read as an id nothing has.
std::optional<long long> whole_number(std::string_view w) {
  // from_chars does not accept a plus sign, so one is removed here; a second one, as in "++4", is
  // refused on the next line.
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty() || w[0] == '+') return std::nullopt;
  long long v = 0;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // This test comes before the range test on purpose: on overflow from_chars still moves its end
  // pointer past all the digits. So "12a" is refused as not a number, while a run of twenty nines
  // passes and is saturated below.
  if (end != w.data() + w.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return w[0] == '-' ? LLONG_MIN : LLONG_MAX;
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// A whole word that is a finite real number within the arena's reach.
std::optional<float> coordinate(std::string_view w) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  // strtod takes a plus sign of its own, so without this test "++5" would be read as 5.
  if (w.empty() || w[0] == '+') return std::nullopt;
  // strtod, not from_chars: the web build's C++ library has no floating-point from_chars.
  if (std::isspace(static_cast<unsigned char>(w[0])) || w.size() > 64) return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string text(w);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole word must be used up: "12m" stops at the "m" and is refused.
  if (end != text.c_str() + text.size()) return std::nullopt;
  // strtod also reads "inf" and "nan" and returns infinity for something like "1e400"; isfinite
  // turns all of these away. The limit itself is allowed, so 1000000 passes and 1000001 does not.
  if (!std::isfinite(v) || std::abs(v) > ConsoleCommands::MAX_COORDINATE) return std::nullopt;
  return static_cast<float>(v);
}

// The x and z of "<verb> <x> <z>" (args[1], args[2]), exactly two numbers.
std::optional<glm::vec3> point_args(const Args& args) {
  // args[0] is the verb, so a valid call has three entries. An empty argument from a double space
  // counts too: "route add  5 10" arrives as four entries and is refused.
  if (args.size() != 3) return std::nullopt;
  auto x = coordinate(args[1]);
  auto z = coordinate(args[2]);
  if (!x || !z) return std::nullopt;
  // Console points lie on the ground plane, so y is set to 0 and the second typed number becomes
  // z.
  return glm::vec3(*x, 0.0f, *z);
}

// A key that the summary lacks reads as 0 here and in number, so a report still prints when a
// system leaves a figure out.
int count(const vz::Variant& summary, const char* key) { return summary.value(key, 0); }
float number(const vz::Variant& summary, const char* key) { return summary.value(key, 0.0f); }

// GCC 12's optimiser misreads the string copies below as out of bounds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// Each system adds its own lines when it is present and is passed over when null, so with no
// systems at all the reply is the heading alone.
std::string status_report(const ConsoleTargets& t) {
  std::vector<std::string> lines{"=== SHIP STATUS ==="};
  if (t.structural_system) {
    vz::Variant s = t.structural_system->get_status_summary();
    lines.push_back(fmt::format("Hull Integrity: {:.1f}% [{}]", number(s, "percent"),
                                s.value("severity_name", std::string())));
    lines.push_back(fmt::format("  Forward: {:.0f}% | Port: {:.0f}% | Starboard: {:.0f}% | Aft: {:.0f}%",
                                number(s, "forward"), number(s, "port"), number(s, "starboard"), number(s, "aft")));
  }
  if (t.engine_system) {
    vz::Variant s = t.engine_system->get_status_summary();
    // Damaged and critical engines still count as online here, unlike in the bare "engines" reply,
    // which lists damaged ones apart. With 2 online, 1 damaged, 1 critical and 5 in total this
    // prints "4/5 online".
    lines.push_back(fmt::format("Engines: {}/{} online ({:.0f}% thrust)",
                                count(s, "online") + count(s, "damaged") + count(s, "critical"), count(s, "total"),
                                number(s, "thrust_percent")));
  }
  if (t.autopilot_system)
    lines.push_back(
        fmt::format("Autopilot: {}", t.autopilot_system->get_status_summary().value("mode_name", std::string())));
  return join(lines);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string cmd_status(const ConsoleTargets& t, const Args&) { return status_report(t); }

// No argument reports, one argument switches all engines, and two switch a single engine by id.
// The first word is checked before anything is switched, so a mistyped state gets the usage text.
std::string cmd_engines(const ConsoleTargets& t, const Args& args) {
  static const char* usage = "Usage: engines [on|off] [engine_id]";
  EngineSystem* es = t.engine_system;
  if (!es) return "Engine system not available.";
  if (args.empty()) {
    vz::Variant s = es->get_status_summary();
    return fmt::format("Engines: {} online, {} offline, {} damaged, {} destroyed", count(s, "online"),
                       count(s, "offline"), count(s, "damaged"), count(s, "destroyed"));
  }
  if ((args[0] != "on" && args[0] != "off") || args.size() > 2) return usage;
  const bool on = args[0] == "on";
  const char* word = on ? "ONLINE" : "OFFLINE";
  if (args.size() == 1) {
    if (on)
      es->restart_all();
    else
      es->emergency_shutdown_all();
    return fmt::format("All engines set to {}", word);
  }
  std::optional<long long> id = whole_number(args[1]);
  if (!id) return usage;
  // The range is tested while the id is still a long long. Cast first, 4294967297 would typically
  // wrap to 1 and switch the wrong engine. Ids that pass can still be unknown to the system, which
  // is what the null test below catches.
  const EngineSystem::EngineData* engine =
      *id >= 0 && *id <= EngineSystem::MAX_ENGINES ? es->get_engine_status(static_cast<int>(*id)) : nullptr;
  if (!engine) return fmt::format("Engine {} not found.", *id);
  // A destroyed engine is refused before set_engine_power, so the reply does not report a power
  // change for it.
  if (engine->status == EngineSystem::DESTROYED) return fmt::format("Engine {} is destroyed.", *id);
  es->set_engine_power(static_cast<int>(*id), on);
  return fmt::format("Engine {} set to {}", *id, word);
}

std::string cmd_warp(const ConsoleTargets& t, const Args& args) {
  ConsoleShip* ship = t.ship;
  // A missing ship and a ship without a drive get the same answer, and this test guards the ship
  // calls below.
  if (!ship || !ship->has_warp_drive()) return "Warp drive not available.";
  if (args.empty()) return ship->get_warp_status().value_or("Warp drive status unknown.");
  if (args.size() == 1 && args[0] == "engage") {
    // Readiness is asked right before engaging, so a drive that is not ready is left alone.
    if (!ship->is_warp_ready()) return "Warp drive not ready.";
    ship->engage_warp();
    return "Engaging warp drive...";
  }
  if (args.size() == 1 && args[0] == "abort") {
    if (ship->has_warp_abort()) ship->abort_warp();
    return "Warp sequence aborted.";
  }
  return "Usage: warp [engage|abort]";
}

std::string cmd_autopilot(const ConsoleTargets& t, const Args& args) {
  AutopilotSystem* ap = t.autopilot_system;
  if (!ap) return "Autopilot system not available.";
  if (args.empty()) return ap->get_status_text();
  if (args.size() == 1) {
    if (args[0] == "off") {
      // disengage is a call of its own, whereas patrol and hold go through set_mode.
      ap->disengage();
      return "Autopilot disengaged. Manual control restored.";
    }
    if (args[0] == "patrol") {
      ap->set_mode(Mode::PATROL);
      return "Autopilot: PATROL mode engaged.";
    }
    if (args[0] == "hold") {
      ap->set_mode(Mode::HOLD_POSITION);
      return "Autopilot: HOLD POSITION mode engaged.";
    }
  }
  return "Usage: autopilot [off|patrol|hold|follow|orbit]";
}

std::string cmd_override(const ConsoleTargets& t, const Args& args) {
  if (!t.alert_system) return "Alert system not available.";
  if (args.size() != 1 || args[0].empty()) return "Usage: override <alert_id>";
  // Ids are upper case and the line was lowered.
  const std::string id = upper(args[0]);
  if (t.alert_system->override_alert(id)) return fmt::format("Alert {} overridden. Proceed with caution.", id);
  return fmt::format("Cannot override alert {}.", id);
}

std::string cmd_shield(const ConsoleTargets& t, const Args&) {
  if (!t.ship) return "ERROR: No ship connected.";
  // The reply uses the state returned by the toggle itself, so the console keeps no copy that
  // could go stale. An empty result means there is no shield, which is different from a shield
  // that is now off.
  std::optional<bool> on = t.ship->toggle_shield();
  if (!on) return "ERROR: Shield system not available.";
  return *on ? "SHIELDS ONLINE - Energy drain active." : "SHIELDS OFFLINE.";
}

std::string cmd_script(const ConsoleTargets& t, const Args& args) {
  if (!t.script_manager) return "Script system not available.";
  // The arguments go on as they are, without the word "script"; parsing the subcommand is up to
  // the manager.
  return t.script_manager->execute_console_command(args);
}

std::string cmd_run(const ConsoleTargets& t, const Args& args) {
  ShipScriptManager* sm = t.script_manager;
  if (!sm) return "Script system not available.";
  if (args.size() > 1 || (args.size() == 1 && args[0].empty())) return "Usage: run [name]";
  // A named script has to load before run_script is reached, so a wrong name cannot start whatever
  // was loaded earlier. Without a name the load is skipped and the manager runs what it already
  // has.
  if (args.size() == 1 && !sm->load_script(args[0])) return fmt::format("Script '{}' not found", args[0]);
  if (!sm->run_script()) return fmt::format("Failed to start script: {}", sm->get_last_error());
  return fmt::format("Script running: {}", args.empty() ? sm->get_current_script_name() : args[0]);
}

std::string cmd_stop(const ConsoleTargets& t, const Args&) {
  ShipScriptManager* sm = t.script_manager;
  if (!sm) return "Script system not available.";
  // Asked first so that an idle manager gets its own reply and no stop call.
  if (!sm->is_script_running()) return "No script running";
  sm->stop_script();
  return "Script stopped";
}

std::string cmd_waypoint(const ConsoleTargets& t, const Args& args) {
  AutopilotSystem* ap = t.autopilot_system;
  if (!ap) return "Autopilot system not available.";
  if (args.empty()) {
    if (!ap->has_waypoint()) return "No waypoint set. Usage: waypoint add <x> <z>";
    glm::vec3 w = ap->get_waypoint();
    return fmt::format("Current waypoint: ({:.0f}, {:.0f})", w.x, w.z);
  }
  const std::string& verb = args[0];
  // Both verbs store the point, but "add" leaves the autopilot mode as it is, while "goto" also
  // switches to WAYPOINT.
  if (verb == "add" || verb == "goto") {
    std::optional<glm::vec3> p = point_args(args);
    if (!p) return fmt::format("Usage: waypoint {} <x> <z>", verb);
    // The waypoint is set before the mode changes, so WAYPOINT mode starts with the new target and
    // not the previous one.
    ap->set_waypoint(*p);
    // The format rounds for display; the autopilot receives the value as parsed, so 12.6 is shown
    // as 13 but flown to as 12.6.
    if (verb == "add") return fmt::format("Waypoint set: ({:.0f}, {:.0f})", p->x, p->z);
    ap->set_mode(Mode::WAYPOINT);
    return fmt::format("Navigating to ({:.0f}, {:.0f})", p->x, p->z);
  }
  if (verb == "clear" && args.size() == 1) {
    ap->clear_waypoint();
    return "Waypoint cleared";
  }
  return "Usage: waypoint [add|clear|goto] <x> <z>";
}

std::string cmd_route(const ConsoleTargets& t, const Args& args) {
  static const char* usage = "Usage: route [add|clear|start|loop] [args]";
  AutopilotSystem* ap = t.autopilot_system;
  if (!ap) return "Autopilot system not available.";
  if (args.empty()) {
    std::vector<glm::vec3> points = ap->get_route_waypoints();
    if (points.empty()) return "No route defined. Usage: route add <x> <z>";
    std::vector<std::string> lines{fmt::format("Route waypoints ({}):", points.size())};
    // Points are numbered from 1 for the reader, while the vector counts from 0.
    for (std::size_t i = 0; i < points.size(); ++i)
      lines.push_back(fmt::format("  {}: ({:.0f}, {:.0f})", i + 1, points[i].x, points[i].z));
    return join(lines);
  }
  const std::string& verb = args[0];
  if (verb == "add") {
    std::optional<glm::vec3> p = point_args(args);
    if (!p) return "Usage: route add <x> <z>";
    ap->add_route_waypoint(*p);
    // The size is read again after the add, so the count includes the new point.
    return fmt::format("Waypoint added. Route has {} waypoints.", ap->get_route_waypoints().size());
  }
  if (verb == "clear" && args.size() == 1) {
    ap->clear_route();
    return "Route cleared";
  }
  if (verb == "start" && args.size() == 1) {
    const std::size_t n = ap->get_route_waypoints().size();
    // An empty route is turned away before set_mode, so ROUTE mode is not entered from here with
    // nothing to follow.
    if (n == 0) return "No waypoints in route. Use 'route add <x> <z>' first.";
    ap->set_mode(Mode::ROUTE);
    return fmt::format("Following route with {} waypoints", n);
  }
  if (verb == "loop" && args.size() == 1) {
    const vz::Variant& s = ap->settings();
    // Looping reads as ON unless the setting is present, is a boolean and is false. The order
    // matters: the key is tested before it is indexed, and the type before get<bool>.
    const bool on = !s.contains("route_loop") || !s["route_loop"].is_boolean() || s["route_loop"].get<bool>();
    return fmt::format("Route looping is {}", on ? "ON" : "OFF");
  }
  if (verb == "loop" && args.size() == 2) {
    const std::string& w = args[1];
    const bool on = w == "on" || w == "true" || w == "1" || w == "yes";
    ap->set_route_loop(on);
    return fmt::format("Route looping {}", on ? "enabled" : "disabled");
  }
  return usage;
}

// Declared ahead because the table below takes its address before the body appears.
std::string cmd_help(const ConsoleTargets&, const Args& args);

// One row of the command table. The handler gets the words after the command name, so its args[0]
// is the second word typed.
struct Command {
  const char* name;
  const char* help;  // null: not in the help list
  std::string (*run)(const ConsoleTargets&, const Args&);
};

// Row order is the order of the help list. Keep the size equal to the number of rows: with a
// larger one the spare rows would hold a null name, which the comparison in execute cannot take.
constexpr std::array<Command, 13> COMMANDS{{
    {"status", "Full ship status report", cmd_status},
    {"engines", "Engine control [on|off] [id]", cmd_engines},
    {"shield", "Toggle shields on/off", cmd_shield},
    {"shields", nullptr, cmd_shield},
    {"warp", "Warp drive control [engage|abort]", cmd_warp},
    {"autopilot", "Autopilot control [off|patrol|hold|follow|orbit|waypoint|route|explorer]", cmd_autopilot},
    {"script", "Script management [load|list|run|stop|save|delete|status]", cmd_script},
    {"run", "Start running a loaded script", cmd_run},
    {"stop", "Stop running script", cmd_stop},
    {"waypoint", "Waypoint navigation [add|clear|goto]", cmd_waypoint},
    {"route", "Route management [add|clear|start|loop]", cmd_route},
    {"override", "Override alert [alert_id]", cmd_override},
    {"help", "Show this help [command]", cmd_help},
}};

std::string sub_commands(const char* heading, std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<std::string> lines{heading};
  // The width is a minimum: "route add <x> <z>" has 17 characters and gets 4 spaces, while
  // "waypoint goto <x> <z>" fills all 21. A longer usage text would push its dash out of line.
  for (const auto& [usage, text] : rows) lines.push_back(fmt::format("  {:<21}- {}", usage, text));
  return join(lines);
}

std::string cmd_help(const ConsoleTargets&, const Args& args) {
  if (args.empty()) return ConsoleCommands::help_list();
  std::string topic = args[0];
  // The words are joined again so that a longer topic is named in full: "help route add" answers
  // "No help available for: route add".
  for (std::size_t i = 1; i < args.size(); ++i) topic += " " + args[i];
  if (topic == "engines") return "engines [on|off] [engine_id] - Control individual or all engines";
  if (topic == "warp") return "warp [engage|abort] - Control warp drive";
  if (topic == "autopilot")
    return "autopilot [mode] - Set autopilot mode (off, patrol, hold, follow, orbit, waypoint, route, explorer)";
  if (topic == "script")
    return sub_commands("script commands:", {{"script load <name>", "Load a saved script"},
                                             {"script list", "List available scripts"},
                                             {"script run [name]", "Start running script"},
                                             {"script stop", "Stop running script"},
                                             {"script status", "Show script status"}});
  if (topic == "waypoint")
    return sub_commands("waypoint commands:", {{"waypoint add <x> <z>", "Add waypoint at coordinates"},
                                               {"waypoint clear", "Clear current waypoint"},
                                               {"waypoint goto <x> <z>", "Navigate to coordinates"}});
  if (topic == "route")
    return sub_commands("route commands:", {{"route add <x> <z>", "Add waypoint to route"},
                                            {"route clear", "Clear all route waypoints"},
                                            {"route start", "Begin following route"},
                                            {"route loop [on|off]", "Toggle route looping"}});
  return fmt::format("No help available for: {}", topic);
}

}  // namespace

std::vector<std::string> ConsoleCommands::split_line(std::string_view line) {
  // Trimming removes any white space, but the split below looks for the space character alone, so
  // a tab between two words stays inside one word.
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!line.empty() && space(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
  while (!line.empty() && space(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  std::vector<std::string> words;
  if (line.empty()) return words;
  std::string lowered(line);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t start = 0;
  // Takes one word per pass, up to the next space or the end. "a  b" gives "a", "" and "b",
  // because the second space is found right at the new start.
  for (;;) {
    std::size_t end = lowered.find(' ', start);
    words.push_back(lowered.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

std::string ConsoleCommands::help_list() {
  std::vector<std::string> lines{"Available commands:"};
  for (const Command& c : COMMANDS)
    if (c.help) lines.push_back(fmt::format("  {:<10}- {}", c.name, c.help));
  return join(lines);
}

std::string ConsoleCommands::execute(const ConsoleTargets& targets, std::string_view line) {
  // The length is tested before splitting, which bounds the number of words that one line can
  // create.
  if (line.size() > MAX_LINE_LENGTH)
    return fmt::format("Command too long (at most {} characters).", MAX_LINE_LENGTH);
  std::vector<std::string> words = split_line(line);
  if (words.empty()) return "No command entered.";
  // A copy, not a reference: the erase below shifts the words down, and a reference to the front
  // would then name the first argument.
  const std::string name = words.front();
  words.erase(words.begin());
  for (const Command& c : COMMANDS)
    if (name == c.name) return c.run(targets, words);
  return fmt::format("Unknown command: {}. Type 'help' for available commands.", name);
}

}  // namespace game
