#pragma once
// Sectioned key=value files:
//   [section]
//   key="text"
//   number=3
// Values are stored as JSON literals.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/variant.h"

namespace vz {

class ConfigFile {
 public:
  ConfigFile();
  ~ConfigFile();
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // False when the file is missing or a line cannot be read; `error` says why.
  bool load(const std::string& path, std::string* error = nullptr);
  bool parse(const std::string& text, std::string* error = nullptr);
  bool save(const std::string& path, std::string* error = nullptr) const;
  std::string to_text() const;

  // Refuses (false, nothing stored) a section, key or text inside `value`
  // that is not UTF-8: the file would not read back.
  bool set_value(const std::string& section, const std::string& key, const Variant& value);
  Variant get_value(const std::string& section, const std::string& key, const Variant& fallback) const;
  bool has_section(const std::string& section) const;
  bool has_section_key(const std::string& section, const std::string& key) const;
  void erase_section(const std::string& section);
  std::vector<std::string> get_sections() const;
  std::vector<std::string> get_section_keys(const std::string& section) const;

 private:
  struct Data;
  std::unique_ptr<Data> d_;
};

}  // namespace vz
