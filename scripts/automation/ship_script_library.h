#pragma once
// The one library of saved ship scripts that every ship's script manager
// shares, kept in "user://ship_scripts.json".
//
// File format: one JSON object, a member per script (name -> source text as a
// JSON string), two-space indentation, members sorted by name, no line end
// after the closing brace. Writes go to a temporary file renamed over the
// old one. A file that does not parse, or is not an object, is copied to
// "ship_scripts.json.bak" (or ".bak.N" when that exists) before the five
// default scripts replace it; when the copy fails the file is left alone.
// Members that are not text, and scripts beyond the limits, are skipped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/core/variant.h"

namespace game {

class ShipScriptLibrary : public vz::TreeExtension {
 public:
  static constexpr const char* SCRIPTS_SAVE_PATH = "user://ship_scripts.json";
  static constexpr size_t MAX_SCRIPTS = 128;
  static constexpr size_t MAX_NAME_LENGTH = 64;

  explicit ShipScriptLibrary(vz::SceneTree& tree);
  ~ShipScriptLibrary() override;

  // Reads the file the first time it is called; later calls do nothing.
  void load();
  bool is_loaded() const { return loaded_; }

  // Empty when `name` and `source` may be saved, else the reason.
  static std::string check(const std::string& name, const std::string& source);
  // Stores or replaces the script and writes the file; false with `error`
  // when refused.
  bool save(const std::string& name, const std::string& source, std::string* error = nullptr);
  bool remove(const std::string& name);
  bool has(const std::string& name) const;
  std::string source(const std::string& name) const;
  std::vector<std::string> names() const;

  // The five default scripts, in their order.
  static std::vector<std::pair<std::string, std::string>> default_scripts();

 private:
  void _use_defaults();
  bool _backup(const std::string& text);
  void _write();
  void _warn(const std::string& message);

  vz::SceneTree& tree_;
  bool loaded_ = false;
  std::unique_ptr<vz::Variant> scripts_;  // an object, in the order added or read
  std::optional<std::string> unsaved_bad_file_;
};

}  // namespace game
