/*
 * Cuts script text into tokens, groups them into one-shot commands, event handlers and variables,
 * and carries them out on one ship. execute_script reads the text into a local result, installs it
 * only when it is accepted, runs the one-shot commands and sets the state to RUNNING. From then on
 * process_events has to be called every frame: it tests the handlers in script order and passes
 * the commands of those that are due to execute_command. The ship is held by weak handle, so
 * methods fetch it anew and do nothing when it is gone. Handlers in one pass share a nearest-enemy
 * lookup and a command count.
 */
#include "scripts/automation/ship_script_interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

const char* const KEYWORDS[] = {"when", "end", "if", "else", "set", "and", "or"};
const char* const COMMANDS[] = {"thrust", "goto", "defend", "evade", "retreat", "stop",
                                "wait",   "target", "follow", "orbit", "turn", "fire"};
const char* const OPERATORS[] = {">", "<", ">=", "<=", "==", "!="};

template <size_t N>
bool one_of(const std::string& w, const char* const (&list)[N]) {
  for (const char* s : list)
    if (w == s) return true;
  return false;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char may hold for bytes above
  // 127, hence the unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// An optional sign, digits with at most one decimal point, an optional
// exponent after a lower-case "e". Values that do not fit a float are words.
bool read_number(const std::string& w, double& out) {
  size_t i = 0, n = w.size();
  if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
  bool digits = false, point = false;
  // Stops at the first character that is neither a digit nor the first point; only an exponent may
  // follow. "1.2.3" stops at its second point and stays a word, while ".5" and "5." are numbers.
  for (; i < n; ++i) {
    if (std::isdigit(static_cast<unsigned char>(w[i]))) {
      digits = true;
    } else if (w[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < n && w[i] == 'e') {
    ++i;
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    bool exp_digits = false;
    for (; i < n && std::isdigit(static_cast<unsigned char>(w[i])); ++i) exp_digits = true;
    if (!exp_digits) return false;
  }
  if (i != n) return false;
  double v = std::strtod(w.c_str(), nullptr);
  // 1e39 is finite as a double but infinite as a float. Refusing it here keeps the later casts of
  // coordinates to float finite.
  if (!std::isfinite(v) || !std::isfinite(static_cast<float>(v))) return false;
  out = v;
  return true;
}

bool is_plain_word(const Token& t) { return t.type == TokenType::STRING; }

bool ends_arguments(const Token& t) {
  return t.type == TokenType::NEWLINE || t.type == TokenType::EOF_TOKEN || t.type == TokenType::KEYWORD;
}

// Expects tokens[i] to be the command word and leaves i on the token that ended the arguments.
// Another command word does not end them: "thrust 50 fire bullet" on one line is a single thrust
// with three arguments.
ScriptCommand read_command(const std::vector<Token>& tokens, size_t& i) {
  ScriptCommand c;
  c.type = tokens[i].value.text;
  c.line = tokens[i].line;
  ++i;
  while (i < tokens.size() && !ends_arguments(tokens[i])) c.args.push_back(tokens[i++].value);
  return c;
}

}  // namespace

// These values exist before any script runs; a script's "set speed 80" replaces the 50.
ShipScriptInterpreter::ShipScriptInterpreter() {
  variables["range"] = ScriptValue{true, 400.0, {}};
  variables["speed"] = ScriptValue{true, 50.0, {}};
  variables["angle"] = ScriptValue{true, 0.0, {}};
}

void ShipScriptInterpreter::set_ship(BaseShip* s) { ship = s; }

// --- reading ----------------------------------------------------------------------

std::vector<Token> ShipScriptInterpreter::tokenize(std::string_view source) {
  std::vector<Token> out;
  int line_no = 0;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    ++line_no;
    start = end + 1;
    // Trimming also takes the '\r' of CRLF text, which would otherwise stick to the last word of a
    // line and keep it from matching.
    size_t a = 0, b = line.size();
    while (a < b && is_space(line[a])) ++a;
    while (b > a && is_space(line[b - 1])) --b;
    line = line.substr(a, b - a);
    if (line.empty() || line[0] == '#') {
      if (end == source.size()) break;
      continue;
    }
    std::vector<std::string> words;
    std::string word;
    // Starts afresh on each line, so an unclosed quote reaches only to the end of its line. Quotes
    // do not split words: fire "bo"mb gives the word bomb, and an empty pair of quotes gives no
    // word.
    bool quoted = false;
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // The quotes are gone by now, so a quoted "end" is still a keyword. Keywords and command words
    // are tried first; what matches nothing becomes a plain word.
    for (std::string& w : words) {
      Token t;
      t.line = line_no;
      std::string low = lower(w);
      double number = 0.0;
      if (one_of(low, KEYWORDS)) {
        t.type = TokenType::KEYWORD;
        t.value.text = low;
      } else if (one_of(low, COMMANDS)) {
        t.type = TokenType::COMMAND;
        t.value.text = low;
      } else if (one_of(w, OPERATORS)) {
        t.type = TokenType::OPERATOR;
        t.value.text = w;
      } else if (read_number(w, number)) {
        t.type = TokenType::NUMBER;
        t.value = ScriptValue{true, number, {}};
      } else {
        t.type = TokenType::STRING;
        t.value.text = low;
      }
      out.push_back(std::move(t));
    }
    // Ends the line's last command. Blank and comment lines add no such token, but they still
    // count in line_no, so error messages match the author's text.
    out.push_back(Token{TokenType::NEWLINE, ScriptValue{}, line_no});
    if (end == source.size()) break;
  }
  out.push_back(Token{TokenType::EOF_TOKEN, ScriptValue{}, line_no});
  return out;
}

// Walks the tokens once and refuses nothing: what fits no statement is stepped over. Every branch
// moves i forward, which is what makes the loop end on any input.
ParsedScript ShipScriptInterpreter::parse(const std::vector<Token>& tokens) {
  ParsedScript script;
  auto note = [&](int line, const std::string& what) {
    // Capped so that a text of thousands of stray words does not build thousands of notes.
    if (script.notes.size() < 100) script.notes.push_back(fmt::format("line {}: {}", line, what));
  };
  size_t i = 0;
  const size_t n = tokens.size();
  while (i < n && tokens[i].type != TokenType::EOF_TOKEN) {
    const Token& t = tokens[i];
    if (t.type == TokenType::COMMAND) {
      script.main_commands.push_back(read_command(tokens, i));
      continue;
    }
    if (t.type == TokenType::KEYWORD && t.value.text == "when") {
      if (i + 1 >= n || !is_plain_word(tokens[i + 1])) {
        note(t.line, "'when' needs an event word");
        ++i;
        continue;
      }
      EventHandler h;
      h.line = t.line;
      h.event_type = tokens[i + 1].value.text;
      i += 2;
      // The number counts only directly after the event word. "when energy_low 25" gives 25; in
      // "when energy_low < 25" the operator comes first, so the condition stays 0 and the rest of
      // the line is skipped.
      if (i < n && tokens[i].type == TokenType::NUMBER) h.condition_value = tokens[i++].value.number;
      while (i < n && tokens[i].type != TokenType::NEWLINE && tokens[i].type != TokenType::EOF_TOKEN) ++i;
      bool closed = false;
      // Handlers do not nest. The commands after an inner "when" join the outer handler, and the
      // first "end" closes it.
      while (i < n && tokens[i].type != TokenType::EOF_TOKEN) {
        const Token& b = tokens[i];
        if (b.type == TokenType::COMMAND) {
          h.commands.push_back(read_command(tokens, i));
        } else if (b.type == TokenType::KEYWORD && b.value.text == "end") {
          ++i;
          closed = true;
          break;
        } else {
          if (b.type == TokenType::KEYWORD && (b.value.text == "when" || b.value.text == "set"))
            note(b.line, fmt::format("'{}' inside a handler is ignored", b.value.text));
          ++i;
        }
      }
      if (!closed) note(h.line, "'when' without 'end' runs to the end of the script");
      script.event_handlers.push_back(std::move(h));
      continue;
    }
    if (t.type == TokenType::KEYWORD && t.value.text == "set") {
      // Name and value must both be plain words, or the value a number; command words and keywords
      // fit neither place. The NEWLINE token keeps an unfinished "set speed" from taking its value
      // from the next line.
      if (i + 2 < n && is_plain_word(tokens[i + 1]) &&
          (tokens[i + 2].type == TokenType::NUMBER || is_plain_word(tokens[i + 2]))) {
        script.variables[tokens[i + 1].value.text] = tokens[i + 2].value;
        i += 3;
      } else {
        note(t.line, "'set' needs a name and a value");
        ++i;
      }
      continue;
    }
    if (t.type == TokenType::STRING || t.type == TokenType::NUMBER || t.type == TokenType::OPERATOR ||
        (t.type == TokenType::KEYWORD && t.value.text == "end"))
      note(t.line, fmt::format("'{}' starts no statement and is skipped",
                               t.type == TokenType::NUMBER ? fmt::format("{}", t.value.number) : t.value.text));
    ++i;
  }
  return script;
}

// Returns an empty string on success. The size is checked before tokenizing, so an oversized text
// costs no work. `out` is already filled when the handler limit refuses the script, so callers
// pass a scratch object.
std::string ShipScriptInterpreter::_read(std::string_view source, ParsedScript& out) {
  if (source.size() > MAX_SOURCE_BYTES)
    return fmt::format("Script is too long ({} bytes, at most {})", source.size(), MAX_SOURCE_BYTES);
  std::vector<Token> tokens = tokenize(source);
  size_t words = 0;
  for (const Token& t : tokens) {
    if (t.type == TokenType::NEWLINE || t.type == TokenType::EOF_TOKEN) continue;
    if (++words > MAX_TOKENS) return fmt::format("line {}: script has more than {} words", t.line, MAX_TOKENS);
  }
  out = parse(tokens);
  // Index MAX_HANDLERS is the first handler over the limit: with 64 allowed, the message names the
  // line of the 65th.
  if (out.event_handlers.size() > MAX_HANDLERS)
    return fmt::format("line {}: more than {} event handlers", out.event_handlers[MAX_HANDLERS].line, MAX_HANDLERS);
  return {};
}

std::string ShipScriptInterpreter::limits_error(std::string_view source) {
  ParsedScript ignored;
  return _read(source, ignored);
}

bool ShipScriptInterpreter::execute_script(std::string_view source) {
  last_error_.clear();
  // Read aside: a refused script leaves the running one as it was.
  ParsedScript parsed;
  last_error_ = _read(source, parsed);
  if (!last_error_.empty()) return false;
  // Only commands and handlers count here, so a script made up of "set" lines alone is refused.
  if (parsed.empty()) {
    last_error_ = "Script is empty or invalid";
    return false;
  }
  current_script = std::move(parsed);
  // Merged, not replaced: variables from earlier scripts or set_variable stay unless this script
  // sets the same name.
  for (auto& [name, value] : current_script.variables) variables[name] = value;
  // The ship has to be set before this point. Without one these commands do nothing, yet the
  // script is still accepted and they are not run again.
  for (const ScriptCommand& c : current_script.main_commands) execute_command(c);
  execution_state = ExecutionState::RUNNING;
  return true;
}

// --- running ------------------------------------------------------------------------

double ShipScriptInterpreter::_now() const {
  // With neither a clock nor a scene tree time stands at 0: a handler's first run is allowed by
  // its infinite past, and later ones wait.
  if (clock_) return clock_();
  BaseShip* s = ship.get();
  return s && s->get_tree() ? s->get_tree()->get_time() : 0.0;
}

const ScriptValue* ShipScriptInterpreter::get_variable(const std::string& name) const {
  auto it = variables.find(name);
  return it == variables.end() ? nullptr : &it->second;
}

// Ends event handling and releases the two controls. The autopilot's mode is not touched, so a
// flight begun by goto, follow or orbit goes on.
void ShipScriptInterpreter::stop() {
  execution_state = ExecutionState::STOPPED;
  if (BaseShip* s = ship.get()) s->input_thrust = s->input_rotation = 0.0f;
}

void ShipScriptInterpreter::process_events(double /*delta*/) {
  if (execution_state != ExecutionState::RUNNING) return;
  operations_this_frame = 0;
  in_pass_ = true;
  // Forgets the enemy of the previous frame, since ships have moved since then.
  enemy_cached_ = false;
  // By index, and each handler's commands copied out: a command may not
  // change the script, but nothing here relies on that.
  for (size_t i = 0; i < current_script.event_handlers.size(); ++i) {
    if (!_event_holds(current_script.event_handlers[i])) continue;
    const double now = _now();
    EventHandler& h = current_script.event_handlers[i];
    // Strictly greater: after a run at 10.0 with a cooldown of 0.5, the handler waits at 10.5 and
    // may run on the first frame after that.
    if (!(now - h.last_triggered > h.cooldown)) continue;
    h.last_triggered = now;
    const std::vector<ScriptCommand> commands = h.commands;
    for (const ScriptCommand& c : commands) {
      if (operations_this_frame >= execution_budget) break;
      execute_command(c);
    }
    // Code reached through a command, such as a weapon's listener, may have paused or stopped the
    // interpreter; the remaining handlers then do not run.
    if (execution_state != ExecutionState::RUNNING) break;
  }
  in_pass_ = false;
  enemy_cached_ = false;
}

bool ShipScriptInterpreter::_event_holds(const EventHandler& h) {
  BaseShip* s = ship.get();
  if (!s) return false;
  const double n = h.condition_value;
  const std::string& e = h.event_type;
  // Without a number the distance is 0, so the event would need an enemy at the ship's very
  // position.
  if (e == "enemy_near") {
    vz::Node3D* enemy = _nearest_enemy();
    return enemy && glm::length(enemy->get_global_position() - s->get_global_position()) <= n;
  }
  // get_percent is a fraction, scaled here to match the script's number: 0.2 becomes 20, which is
  // below a condition of 25.
  if (e == "energy_low") return s->energy && s->energy->get_percent() * 100.0 < n;
  // Together with the handler cooldown of 0.5 this gives one run per hit: a hit at 10.0 counts
  // until just before 10.5, while a second run has to wait until after 10.5.
  if (e == "damaged") return _now() - s->get_last_damage_time() < 0.5;
  if (e == "health_low") return s->get_health_percent() < n;
  // Holds whenever the ship has no target, also when it never had one, so the handler repeats at
  // its cooldown until a target is set.
  if (e == "target_lost") return s->get_current_target() == nullptr;
  // An unknown event word is no error; its handler just never runs.
  return false;
}

vz::Node3D* ShipScriptInterpreter::_nearest_enemy() {
  // The flag is separate from the handle so that "none found" is remembered too. An enemy freed
  // during the pass reads as null and is not searched for again until the next one.
  if (in_pass_ && enemy_cached_) return cached_enemy_.get();
  BaseShip* s = ship.get();
  vz::Node3D* best = nullptr;
  if (s && s->is_inside_tree()) {
    const glm::vec3 here = s->get_global_position();
    float best_d = 0.0f;
    for (vz::Node* n : s->get_tree()->get_nodes_in_group("ships")) {
      auto* n3 = dynamic_cast<vz::Node3D*>(n);
      if (!n3 || n3 == s || !n3->is_inside_tree()) continue;
      auto* other = dynamic_cast<BaseShip*>(n3);
      // Only two ships of the same nonzero team spare each other. Team 0 means no team: such a
      // ship is an enemy to all others, including others of team 0.
      if (other && other->team != 0 && s->team != 0 && other->team == s->team) continue;
      float d = glm::length(n3->get_global_position() - here);
      if (!best || d < best_d) {
        best = n3;
        best_d = d;
      }
    }
  }
  if (in_pass_) {
    enemy_cached_ = true;
    cached_enemy_ = best;
  }
  return best;
}

vz::Node3D* ShipScriptInterpreter::_find_target(const std::string& word) {
  // "player" is just another word for the nearest enemy; no check for a human pilot is made.
  if (word == "enemy" || word == "player") return _nearest_enemy();
  // Any other word has no group and finds nothing, so the command that asked for it has no effect.
  const char* group = word == "planet" ? "planets" : word == "station" ? "stations" : nullptr;
  BaseShip* s = ship.get();
  if (!group || !s || !s->is_inside_tree()) return nullptr;
  const glm::vec3 here = s->get_global_position();
  vz::Node3D* best = nullptr;
  float best_d = 0.0f;
  for (vz::Node* n : s->get_tree()->get_nodes_in_group(group)) {
    auto* n3 = dynamic_cast<vz::Node3D*>(n);
    if (!n3 || !n3->is_inside_tree()) continue;
    float d = glm::length(n3->get_global_position() - here);
    if (!best || d < best_d) {
      best = n3;
      best_d = d;
    }
  }
  return best;
}

void ShipScriptInterpreter::_turn_toward(const glm::vec3& point) {
  BaseShip* s = ship.get();
  if (!s) return;
  const glm::vec3 d = point - s->get_global_position();
  if (std::abs(d.x) < 1e-6f && std::abs(d.z) < 1e-6f) return;  // no heading toward itself
  // Heading 0 faces -Z and grows toward +X; height is ignored. A point 10 units along -Z gives
  // atan2(0, 10) = 0, one 10 units along +X gives atan2(10, 0) = pi/2.
  s->set_target_rotation(std::atan2(d.x, -d.z));
}

void ShipScriptInterpreter::execute_command(const ScriptCommand& c) {
  BaseShip* s = ship.get();
  if (!s) return;
  // One-shot commands and handler commands share this count, which process_events sets back to 0
  // on each running frame.
  if (operations_this_frame >= execution_budget) return;
  ++operations_this_frame;
  auto self = ship;  // a weapon's listeners may free the ship
  const auto& args = c.args;
  // Gives the fallback when the argument is absent or a number, so "fire" and "fire 3" both fire a
  // bullet.
  auto word = [&](size_t i, const char* fallback) -> std::string {
    if (i >= args.size() || args[i].is_number) return fallback;
    return args[i].text;
  };
  auto autopilot = [&]() { return s->find_child_as<AutopilotSystem>(AutopilotSystem::NODE_NAME, false); };
  const std::string& t = c.type;
  if (t == "thrust") {
    // "thrust 80" gives 0.8 and "thrust 150" is held to 1.0; without a number, as in "thrust" or
    // "thrust fast", it is full thrust.
    double percent = !args.empty() && args[0].is_number ? std::clamp(args[0].number, 0.0, 100.0) : 100.0;
    s->input_thrust = static_cast<float>(percent / 100.0);
  } else if (t == "turn") {
    if (args.empty()) return;
    if (!args[0].is_number && args[0].text == "toward") {
      if (args.size() > 1 && args[1].is_number) return;  // a number names no target
      if (vz::Node3D* target = _find_target(word(1, "enemy"))) _turn_toward(target->get_global_position());
      return;
    }
    s->input_rotation = (args[0].is_number || args[0].text == "left") ? -1.0f : 1.0f;
  } else if (t == "fire") {
    const std::string w = word(0, "bullet");
    if (w == "bullet") s->fire_bullet();
    else if (w == "bomb") s->fire_bomb();
    else if (w == "mine") s->fire_mine();
    else if (w == "burst") s->fire_burst();
    else if (w == "thor") s->fire_thor();
    else if (w == "repel") s->fire_repel();
  } else if (t == "goto") {
    if (args.size() < 2) return;
    // The two arguments are X and Z on the plane of height 0: "goto 100 -200" flies to (100, 0,
    // -200). A word in either place counts as 0.
    auto num = [&](size_t i) { return args[i].is_number ? static_cast<float>(args[i].number) : 0.0f; };
    if (AutopilotSystem* ap = autopilot()) {
      ap->set_waypoint(glm::vec3(num(0), 0.0f, num(1)));
      ap->set_mode(AutopilotSystem::AutopilotMode::WAYPOINT);
    }
  } else if (t == "defend") {
    if (vz::Node3D* enemy = _nearest_enemy()) {
      _turn_toward(enemy->get_global_position());
      if (self) s->fire_bullet();
    }
  } else if (t == "evade") {
    // Outside a scene tree there is no random source, so the middle of each range is used: 0 for
    // rotation, 0.75 for thrust.
    vz::Random* rng = s->get_tree() ? &s->get_tree()->random() : nullptr;
    s->input_rotation = rng ? static_cast<float>(rng->randf_range(-1.0, 1.0)) : 0.0f;
    s->input_thrust = rng ? static_cast<float>(rng->randf_range(0.5, 1.0)) : 0.75f;
  } else if (t == "retreat") {
    // Turns to the heading that leads straight away from the nearest enemy. With no enemy, or one
    // at the same spot, the heading stays and the ship just goes to full thrust.
    if (vz::Node3D* enemy = _nearest_enemy()) {
      const glm::vec3 away = s->get_global_position() - enemy->get_global_position();
      if (std::abs(away.x) > 1e-6f || std::abs(away.z) > 1e-6f) s->set_target_rotation(std::atan2(away.x, -away.z));
    }
    s->input_thrust = 1.0f;
  } else if (t == "stop") {
    // Only lets go of the controls; unlike the method stop(), it leaves the script running.
    s->input_thrust = s->input_rotation = 0.0f;
  } else if (t == "target") {
    if (vz::Node3D* target = _find_target(word(0, "enemy"))) s->set_current_target(target);
  } else if (t == "follow") {
    vz::Node3D* target = _find_target(word(0, "enemy"));
    AutopilotSystem* ap = autopilot();
    // The target is handed over before the mode that flies to it. When no target is found, the
    // autopilot keeps its present mode.
    if (target && ap) {
      ap->set_target(target);
      ap->set_mode(AutopilotSystem::AutopilotMode::FOLLOW);
    }
  } else if (t == "orbit") {
    vz::Node3D* target = _find_target(word(0, "planet"));
    // "orbit" alone circles the nearest planet at 200; "orbit station 350" circles the nearest
    // station at 350.
    double radius = args.size() > 1 && args[1].is_number ? args[1].number : 200.0;
    AutopilotSystem* ap = autopilot();
    if (target && ap) {
      ap->set_target(target);
      ap->set_mode(AutopilotSystem::AutopilotMode::ORBIT, vz::Variant{{"orbit_radius", radius}});
    }
  }
  // "wait" and unknown words do nothing.
}

}  // namespace game
