#pragma once
// The ship's child "ShipScriptManager": the shared library of saved scripts
// (ShipScriptLibrary), one running script on its own interpreter, the
// interpreter's event pass every frame while a script runs, and the console's
// "script" sub-commands with their replies.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "scripts/automation/ship_script_interpreter.h"
#include "scripts/ships/script_run_state.h"

namespace game {

class BaseShip;
class ShipScriptLibrary;

class ShipScriptManager : public vz::Node, public ScriptRunState {
 public:
  static constexpr const char* NODE_NAME = "ShipScriptManager";
  static constexpr const char* SCRIPTS_SAVE_PATH = "user://ship_scripts.json";

  ShipScriptManager();
  ~ShipScriptManager() override;

  std::string current_script_name;
  ShipScriptInterpreter interpreter;
  vz::NodeRef<BaseShip> ship;
  bool is_running = false;

  void initialize(BaseShip* owner);
  bool load_script(const std::string& name);
  bool run_script(const std::string& source = {});
  void stop_script();
  void pause_script() { interpreter.pause(); }
  void resume_script() { interpreter.resume(); }
  // False with the reason in `error` when the name or source is over the limits.
  bool save_script(const std::string& name, const std::string& source, std::string* error = nullptr);
  void delete_script(const std::string& name);
  std::vector<std::string> get_script_list() const;
  std::string get_script_source(const std::string& name) const;
  bool has_script(const std::string& name) const;
  bool is_script_running() const override { return is_running; }
  const std::string& get_current_script_name() const { return current_script_name; }
  std::string get_last_error() const;
  std::string execute_console_command(const std::vector<std::string>& words);

  static std::string help_text();

  vz::Signal<std::string> script_started;
  vz::Signal<std::string> script_stopped;
  vz::Signal<std::string> script_error;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  ShipScriptLibrary* _library() const;

  std::string run_failure_;
};

}  // namespace game
