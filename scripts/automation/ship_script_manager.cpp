/*
 * Ties one ship to the shared script library and to its own interpreter, and answers typed script
 * commands with text. Loading only remembers a name; running looks the source up in the library,
 * hands it to the interpreter and sets is_running, which lets _process pass frame time to the
 * interpreter. Library access goes through _library(), which needs the node to be in a scene tree.
 * A failed start reaches listeners through script_error and callers through get_last_error(). The
 * console handler is built on the same public methods.
 */
#include "scripts/automation/ship_script_manager.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "engine/core/scene_tree.h"
#include "scripts/automation/ship_script_library.h"
#include "scripts/ships/base_ship.h"

namespace game {

ShipScriptManager::ShipScriptManager() : vz::Node(NODE_NAME) {}
ShipScriptManager::~ShipScriptManager() = default;

void ShipScriptManager::initialize(BaseShip* owner) {
  ship = owner;
  interpreter.set_ship(owner);
}

// Null outside a scene tree, which the callers turn into an empty result or a refusal. load() is
// called on every access but reads the file just once, so whichever ship asks first fills the
// library for the others in the tree.
ShipScriptLibrary* ShipScriptManager::_library() const {
  vz::SceneTree* tree = get_tree();
  if (!tree) return nullptr;
  ShipScriptLibrary& lib = tree->extension<ShipScriptLibrary>();
  lib.load();
  return &lib;
}

// Only the loading matters here, so the returned pointer is dropped; the file has been read before
// the first command needs it.
void ShipScriptManager::_enter_tree() { (void)_library(); }

void ShipScriptManager::_process(double delta) {
  if (is_running) interpreter.process_events(delta);
}

// A miss leaves the earlier name in place. The source is not read here, so a script that is saved
// again after loading runs in its new form.
bool ShipScriptManager::load_script(const std::string& name) {
  if (!has_script(name)) {
    script_error.emit(fmt::format("Script '{}' not found", name));
    return false;
  }
  current_script_name = name;
  return true;
}

bool ShipScriptManager::run_script(const std::string& source_in) {
  // Cleared first because get_last_error() prefers this text to the interpreter's; a leftover
  // would hide a newer interpreter error.
  run_failure_.clear();
  std::string source = source_in;
  if (source.empty()) {
    if (current_script_name.empty()) {
      run_failure_ = "No script loaded";
      script_error.emit(run_failure_);
      return false;
    }
    // A deleted script stays loaded by name but has nothing to run.
    if (!has_script(current_script_name)) {
      run_failure_ = fmt::format("Script '{}' not found", current_script_name);
      script_error.emit(run_failure_);
      return false;
    }
    source = get_script_source(current_script_name);
  }
  if (!interpreter.execute_script(source)) {
    script_error.emit(interpreter.get_last_error());
    return false;
  }
  is_running = true;
  script_started.emit(current_script_name.empty() ? std::string("inline") : current_script_name);
  return true;
}

// The name stays loaded, so run_script() without a source can start the same script again.
void ShipScriptManager::stop_script() {
  is_running = false;
  interpreter.stop();
  script_stopped.emit(current_script_name);
}

bool ShipScriptManager::save_script(const std::string& name, const std::string& source, std::string* error) {
  ShipScriptLibrary* lib = _library();
  if (!lib) {
    if (error) *error = "no script library";
    return false;
  }
  return lib->save(name, source, error);
}

void ShipScriptManager::delete_script(const std::string& name) {
  if (ShipScriptLibrary* lib = _library()) lib->remove(name);
}

std::vector<std::string> ShipScriptManager::get_script_list() const {
  ShipScriptLibrary* lib = _library();
  return lib ? lib->names() : std::vector<std::string>{};
}

std::string ShipScriptManager::get_script_source(const std::string& name) const {
  ShipScriptLibrary* lib = _library();
  return lib ? lib->source(name) : std::string();
}

bool ShipScriptManager::has_script(const std::string& name) const {
  ShipScriptLibrary* lib = _library();
  return lib && lib->has(name);
}

std::string ShipScriptManager::get_last_error() const {
  return run_failure_.empty() ? interpreter.get_last_error() : run_failure_;
}

std::string ShipScriptManager::help_text() {
  return "Script commands:\n"
         "  script load <name>   - Load a saved script\n"
         "  script list          - List available scripts\n"
         "  script run [name]    - Start running script\n"
         "  script stop          - Stop running script\n"
         "  script save <name> <source>  - Save a script\n"
         "  script delete <name> - Delete a script\n"
         "  script status        - Show script status\n"
         "  script help          - Show this help";
}

// The words come without the leading "script": {"save", "a", "x", "1"} has sub-command "save" and
// argc 3. Only the sub-command ignores case; script names are used as typed.
std::string ShipScriptManager::execute_console_command(const std::vector<std::string>& words) {
  if (words.empty()) return help_text();
  std::string sub = words[0];
  // std::tolower is undefined for negative values other than EOF, so each byte goes through
  // unsigned char.
  std::transform(sub.begin(), sub.end(), sub.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t argc = words.size() - 1;
  auto join = [](std::vector<std::string> lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  };
  if (sub == "load") {
    if (argc < 1) return "Usage: script load <name>";
    return load_script(words[1]) ? fmt::format("Script '{}' loaded", words[1])
                                 : fmt::format("Failed to load script '{}'", words[1]);
  }
  if (sub == "list") {
    std::vector<std::string> names = get_script_list();
    if (names.empty()) return "No saved scripts";
    std::vector<std::string> lines{"Available scripts:"};
    for (const std::string& n : names)
      lines.push_back(fmt::format("  - {}{}", n, is_running && n == current_script_name ? " [RUNNING]" : ""));
    return join(lines);
  }
  if (sub == "run") {
    // load_script() has already emitted the error at this point. When it succeeds, the new name
    // stays loaded even if the start below fails.
    if (argc >= 1 && !load_script(words[1])) return fmt::format("Script '{}' not found", words[1]);
    if (run_script()) return fmt::format("Script '{}' running", current_script_name);
    return fmt::format("Failed to start script: {}", get_last_error());
  }
  if (sub == "stop") {
    if (!is_running) return "No script running";
    stop_script();
    return "Script stopped";
  }
  if (sub == "save") {
    if (argc < 2) return "Usage: script save <name> <source...>";
    std::string source;
    // Starts at 2 to pass the sub-command and the name: {"save", "a", "x", "1"} stores "x 1" under
    // "a".
    for (size_t i = 2; i < words.size(); ++i) source += (i > 2 ? " " : "") + words[i];
    std::string error;
    if (!save_script(words[1], source, &error)) return fmt::format("Failed to save script '{}': {}", words[1], error);
    return fmt::format("Script '{}' saved", words[1]);
  }
  if (sub == "delete") {
    if (argc < 1) return "Usage: script delete <name>";
    // delete_script() returns nothing, so this check has to come first for the reply to tell a
    // missing script from a deleted one.
    if (!has_script(words[1])) return fmt::format("Script '{}' not found", words[1]);
    delete_script(words[1]);
    return fmt::format("Script '{}' deleted", words[1]);
  }
  if (sub == "status") {
    std::vector<std::string> lines;
    if (is_running) {
      lines = {"Status: RUNNING", "Script: " + current_script_name};
    } else {
      lines.push_back("Status: STOPPED");
      if (!current_script_name.empty()) lines.push_back("Loaded: " + current_script_name);
    }
    if (std::string e = get_last_error(); !e.empty()) lines.push_back("Last error: " + e);
    return join(lines);
  }
  if (sub == "help") return help_text();
  return "Unknown script command: " + sub;
}

}  // namespace game
