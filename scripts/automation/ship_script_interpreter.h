#pragma once
// Reads and runs ship scripts on one ship: one-shot commands once at the
// start, then event handlers tested every frame and run at most every half
// second of game time. Commands write the ship's control fields, fire its
// weapons, turn it, set its target and set its autopilot for goto, follow
// and orbit.
//
// Scripts are user text, so everything is bounded: a source of at most
// MAX_SOURCE_BYTES, MAX_TOKENS words and MAX_HANDLERS handlers (else the run
// is refused with a line-numbered error and the running script stays), and
// at most `execution_budget` commands per frame. A refused run changes
// nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "scripts/automation/ship_script.h"

namespace vz {
class Node3D;
}

namespace game {

class BaseShip;

class ShipScriptInterpreter {
 public:
  enum class ExecutionState { IDLE, RUNNING, PAUSED, STOPPED };
  static constexpr size_t MAX_SOURCE_BYTES = 64 * 1024;
  static constexpr size_t MAX_TOKENS = 10000;
  static constexpr size_t MAX_HANDLERS = 64;

  ShipScriptInterpreter();

  vz::NodeRef<BaseShip> ship;
  ExecutionState execution_state = ExecutionState::IDLE;
  ParsedScript current_script;
  int execution_budget = 1000;
  int operations_this_frame = 0;
  std::map<std::string, ScriptValue> variables;

  void set_ship(BaseShip* s);
  // The monotonic clock of the cooldowns and the "damaged" event; the
  // ship's game time when not set.
  void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }

  static std::vector<Token> tokenize(std::string_view source);
  static ParsedScript parse(const std::vector<Token>& tokens);
  bool execute_script(std::string_view source);
  // Empty when `source` is within the limits, else the line-numbered reason.
  static std::string limits_error(std::string_view source);
  void execute_command(const ScriptCommand& command);
  void process_events(double delta);
  void stop();
  void pause() { execution_state = ExecutionState::PAUSED; }
  void resume() {
    if (execution_state == ExecutionState::PAUSED) execution_state = ExecutionState::RUNNING;
  }
  bool is_running() const { return execution_state == ExecutionState::RUNNING; }
  const std::string& get_last_error() const { return last_error_; }
  // What the last accepted script's parse skipped, line by line.
  const std::vector<std::string>& get_notes() const { return current_script.notes; }
  const ScriptValue* get_variable(const std::string& name) const;
  void set_variable(const std::string& name, const ScriptValue& value) { variables[name] = value; }

 private:
  static std::string _read(std::string_view source, ParsedScript& out);
  double _now() const;
  bool _event_holds(const EventHandler& h);
  vz::Node3D* _find_target(const std::string& word);
  vz::Node3D* _nearest_enemy();
  void _turn_toward(const glm::vec3& point);

  std::function<double()> clock_;
  std::string last_error_;
  // The nearest enemy of the current event pass, looked up once per pass.
  bool in_pass_ = false;
  bool enemy_cached_ = false;
  vz::NodeRef<vz::Node3D> cached_enemy_;
};

}  // namespace game
