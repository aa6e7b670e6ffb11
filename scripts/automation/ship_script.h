#pragma once
// The ship-scripting language's data: tokens, commands, event handlers and
// a parsed script. The interpreter (ship_script_interpreter.h) makes and runs
// them.
//
// A script is line-oriented text. Each line is cut into words at spaces and
// tabs (double quotes group words and are dropped); blank lines and lines
// starting with "#" are skipped. Command words start one-shot commands;
// "when <event> [n]" opens an event handler closed by "end"; "set <name>
// <value>" sets a variable. Words are compared in lower case.
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace game {

enum class TokenType { COMMAND, NUMBER, STRING, KEYWORD, OPERATOR, NEWLINE, EOF_TOKEN };

// A word of a command, an argument or a variable's value: a finite number or
// a lower-case word.
struct ScriptValue {
  bool is_number = false;
  double number = 0.0;
  std::string text;
};

struct Token {
  TokenType type = TokenType::EOF_TOKEN;
  ScriptValue value;
  int line = 0;
};

struct ScriptCommand {
  std::string type;
  std::vector<ScriptValue> args;
  int line = 0;
};

struct EventHandler {
  std::string event_type;
  double condition_value = 0.0;
  std::vector<ScriptCommand> commands;
  double cooldown = 0.5;
  // Game-clock seconds of the last run; never run yet at first.
  double last_triggered = -std::numeric_limits<double>::infinity();
  int line = 0;
};

struct ParsedScript {
  std::vector<ScriptCommand> main_commands;
  std::vector<EventHandler> event_handlers;
  std::map<std::string, ScriptValue> variables;
  // Lines the parser skipped or read in an unusual way, for the author.
  std::vector<std::string> notes;
  bool empty() const { return main_commands.empty() && event_handlers.empty(); }
};

}  // namespace game
