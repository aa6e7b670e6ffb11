#pragma once
// The cockpit console's command language: one typed line in, one reply
// out (lines joined with a line feed). The line is trimmed, lower-cased and
// split at every single space, so a double space makes an empty argument;
// the first word picks the command from a table of name, help text and
// handler, which also writes the help list.
//
// Every line is answered and nothing throws. A line that cannot be carried
// out as typed (unknown word, missing, extra or non-numeric arguments,
// numbers out of range, a line over MAX_LINE_LENGTH) gets its usage or
// error reply and changes nothing; a command whose system is absent says
// so. Replies are plain text: a view that shows them with colour tags
// escapes them first.
#include <string>
#include <string_view>
#include <vector>

namespace game {

class AlertSystem;
class AutopilotSystem;
class ConsoleShip;
class EngineSystem;
class ShipScriptManager;
class StructuralSystem;

// What a command line may act on; any of it may be missing.
struct ConsoleTargets {
  ConsoleShip* ship = nullptr;
  EngineSystem* engine_system = nullptr;
  StructuralSystem* structural_system = nullptr;
  AlertSystem* alert_system = nullptr;
  AutopilotSystem* autopilot_system = nullptr;
  ShipScriptManager* script_manager = nullptr;
};

class ConsoleCommands {
 public:
  static constexpr std::size_t MAX_LINE_LENGTH = 4096;
  // Coordinates beyond this lie far outside any arena.
  static constexpr double MAX_COORDINATE = 1.0e6;

  ConsoleCommands() = delete;

  static std::string execute(const ConsoleTargets& targets, std::string_view line);

  // Trim, lower-case, split at every single space.
  static std::vector<std::string> split_line(std::string_view line);
  static std::string help_list();
};

}  // namespace game
