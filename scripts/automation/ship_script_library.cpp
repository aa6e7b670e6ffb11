/*
 * Keeps named ship scripts in memory as a map from name to source text and mirrors them to one
 * JSON file. load fills the map once, from the file or from the built-in scripts, and save and
 * remove call it themselves before they change anything. has, source and names only look at the
 * map, so they find nothing until one of those three has run. Each change rewrites the whole file
 * through _write, which first puts aside a copy of a file that could not be parsed.
 */
#include "scripts/automation/ship_script_library.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/string_util.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/os/platform.h"
#include "scripts/automation/ship_script_interpreter.h"

namespace game {

ShipScriptLibrary::ShipScriptLibrary(vz::SceneTree& tree)
    : tree_(tree), scripts_(std::make_unique<vz::Variant>(vz::Variant::object())) {}
ShipScriptLibrary::~ShipScriptLibrary() = default;

// The order inside these scripts matters, as handlers run from top to bottom and later commands
// overwrite earlier controls. In auto_defend a retreat in the same pass replaces the turn toward
// the enemy; after "evade", "thrust 100" keeps the random turn but replaces the random thrust. In
// hunter, an enemy at 150 satisfies both handlers, so a bullet and a bomb can go off in one pass.
std::vector<std::pair<std::string, std::string>> ShipScriptLibrary::default_scripts() {
  return {
      {"auto_defend",
       "# Auto Defend\n# Fires at enemies within 500 and retreats below a quarter of its energy.\n\n"
       "when enemy_near 500\n  turn toward enemy\n  fire bullet\nend\n\n"
       "when energy_low 25\n  retreat\nend\n"},
      {"patrol_defend",
       "# Patrol Defend\n# Cruises at half thrust, engages enemies within 400 and dodges when hit.\n\n"
       "thrust 50\n\n"
       "when enemy_near 400\n  turn toward enemy\n  fire bullet\nend\n\n"
       "when damaged\n  evade\n  thrust 100\nend\n"},
      {"evasive",
       "# Evasive\n# Dodges when hit and retreats below a fifth of its energy.\n\n"
       "when damaged\n  evade\n  thrust 100\nend\n\n"
       "when energy_low 20\n  retreat\nend\n"},
      {"hunter",
       "# Hunter\n# Locks on and closes in on enemies within 800, adds bombs within 200.\n\n"
       "when enemy_near 800\n  target enemy\n  turn toward enemy\n  thrust 80\n  fire bullet\nend\n\n"
       "when enemy_near 200\n  fire bomb\nend\n"},
      {"escort",
       "# Escort\n# Follows the nearest other-team ship, engages enemies within 400, repels when hit.\n\n"
       "follow player\n\n"
       "when enemy_near 400\n  turn toward enemy\n  fire bullet\nend\n\n"
       "when damaged\n  fire repel\nend\n"},
  };
}

// Returns the reason for a refusal, or an empty string. It shares the interpreter's limits, so a
// stored script is not refused for its size when run. A source without any command passes here,
// though execute_script will not run it.
std::string ShipScriptLibrary::check(const std::string& name, const std::string& source) {
  if (name.empty()) return "a script needs a name";
  if (name.size() > MAX_NAME_LENGTH) return fmt::format("names have at most {} characters", MAX_NAME_LENGTH);
  // The file is JSON text: bytes that are not UTF-8 could not be written.
  if (!vz::str::is_valid_utf8(name) || !vz::str::is_valid_utf8(source)) return "scripts are UTF-8 text";
  if (source.size() > ShipScriptInterpreter::MAX_SOURCE_BYTES)
    return fmt::format("scripts have at most {} bytes", ShipScriptInterpreter::MAX_SOURCE_BYTES);
  return ShipScriptInterpreter::limits_error(source);
}

void ShipScriptLibrary::_warn(const std::string& message) { tree_.os().push_warning(message); }

void ShipScriptLibrary::load() {
  if (loaded_) return;
  // Set before any work, so a failed read is not tried again on every later save or remove.
  loaded_ = true;
  if (!vz::files::exists(SCRIPTS_SAVE_PATH)) {
    _use_defaults();
    _write();
    return;
  }
  std::optional<std::string> text = vz::files::read_text(SCRIPTS_SAVE_PATH);
  if (!text) {
    // Present but unreadable: work from the defaults, and leave the file be.
    _warn("Cannot read ship scripts file; using the default scripts");
    _use_defaults();
    return;
  }
  vz::Variant parsed;
  if (!vz::json::parse(*text, parsed) || !parsed.is_object()) {
    _warn("Failed to parse ship scripts file");
    _use_defaults();
    // Has to be set before _write, which would otherwise replace the unparsed text with the
    // defaults without keeping a copy.
    unsaved_bad_file_ = *text;
    _write();
    return;
  }
  *scripts_ = vz::Variant::object();
  size_t skipped = 0;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    // The type is tested first, so text is taken only from string entries. Entries obey the same
    // rules as in save, and those beyond MAX_SCRIPTS are dropped.
    if (!it->is_string() || !check(it.key(), it->get<std::string>()).empty() || scripts_->size() >= MAX_SCRIPTS) {
      ++skipped;
      continue;
    }
    (*scripts_)[it.key()] = *it;
  }
  if (skipped > 0) _warn(fmt::format("Ship scripts file: {} entries skipped", skipped));
}

bool ShipScriptLibrary::_backup(const std::string& text) {
  std::string path = std::string(SCRIPTS_SAVE_PATH) + ".bak";
  // Looks for a free name so that an older backup is never overwritten: ".bak" first, then
  // ".bak.1" up to ".bak.1000". If all are taken, the test below still finds the last path in use
  // and gives up.
  for (int n = 1; vz::files::exists(path) && n <= 1000; ++n)
    path = fmt::format("{}.bak.{}", SCRIPTS_SAVE_PATH, n);
  std::string error;
  if (vz::files::exists(path) || !vz::files::write_atomic(path, text, &error)) {
    _warn("Cannot back up the ship scripts file, so it is left as it is: " + error);
    return false;
  }
  _warn("The unreadable ship scripts file was kept as " + path.substr(path.rfind('/') + 1));
  return true;
}

void ShipScriptLibrary::_use_defaults() {
  *scripts_ = vz::Variant::object();
  for (auto& [name, source] : default_scripts()) (*scripts_)[name] = source;
}

void ShipScriptLibrary::_write() {
  // The bad file is written over only once a copy of it is safe.
  if (unsaved_bad_file_) {
    // On failure the text stays pending, so the next change tries the backup again; until it
    // succeeds, changes live in memory only.
    if (!_backup(*unsaved_bad_file_)) return;
    unsaved_bad_file_.reset();
  }
  nlohmann::json sorted = nlohmann::json::object();  // std::map: sorted by name
  // Every entry is a string, since load, _use_defaults and save store nothing else; get would
  // throw on another type.
  for (auto it = scripts_->begin(); it != scripts_->end(); ++it) sorted[it.key()] = it->get<std::string>();
  std::string error;
  if (!vz::files::write_atomic(SCRIPTS_SAVE_PATH, sorted.dump(2), &error))
    _warn("Cannot save ship scripts: " + error);
}

bool ShipScriptLibrary::save(const std::string& name, const std::string& source, std::string* error) {
  load();
  std::string why = check(name, source);
  // Replacing an existing script adds no entry, so it is still allowed when the library is full.
  if (why.empty() && !scripts_->contains(name) && scripts_->size() >= MAX_SCRIPTS)
    why = fmt::format("at most {} scripts can be saved", MAX_SCRIPTS);
  if (!why.empty()) {
    if (error) *error = why;
    return false;
  }
  (*scripts_)[name] = source;
  _write();
  return true;
}

bool ShipScriptLibrary::remove(const std::string& name) {
  load();
  if (!scripts_->contains(name)) return false;
  // Removing the last script writes an empty object. The file then exists and parses, so the
  // defaults do not come back on the next start.
  scripts_->erase(name);
  _write();
  return true;
}

bool ShipScriptLibrary::has(const std::string& name) const { return scripts_->contains(name); }

std::string ShipScriptLibrary::source(const std::string& name) const {
  auto it = scripts_->find(name);
  // An unknown name and a script saved with empty text both give an empty string; has tells them
  // apart.
  return it != scripts_->end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> ShipScriptLibrary::names() const {
  std::vector<std::string> out;
  for (auto it = scripts_->begin(); it != scripts_->end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace game
