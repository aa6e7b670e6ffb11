/*
 * Keeps sections and their keys in file order and converts them to and from text. Loading goes
 * through parse, which stores each pair with set_value, so text and direct calls share the same
 * checks and the same overwrite rule. Saving builds the whole text first and hands it to the
 * atomic writer.
 */
#include "engine/io/config_file.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/string_util.h"
#include "engine/io/files.h"

namespace vz {

struct ConfigFile::Data {
  // Vectors of pairs instead of a map, so to_text writes entries in the order they were added.
  // Lookups are linear.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, Variant>>>> sections;
  // The pointer is valid only until `sections` grows or shrinks.
  std::vector<std::pair<std::string, Variant>>* find(const std::string& s) {
    for (auto& [name, kv] : sections)
      if (name == s) return &kv;
    return nullptr;
  }
};

ConfigFile::ConfigFile() : d_(std::make_unique<Data>()) {}
// Defined here because unique_ptr needs the complete Data type to delete it.
ConfigFile::~ConfigFile() = default;

using vz::str::trim;

bool ConfigFile::load(const std::string& path, std::string* error) {
  auto text = files::read_text(path);
  if (!text) {
    if (error) *error = "cannot read " + files::globalize(path);
    return false;
  }
  // A file that cannot be read leaves the present contents alone, but once parse starts they are
  // replaced.
  return parse(*text, error);
}

bool ConfigFile::parse(const std::string& text, std::string* error) {
  d_->sections.clear();
  std::istringstream in(text);
  std::string line;
  std::string section;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = trim(line.substr(1, line.size() - 2));
      // A repeated header continues the earlier section, and a header without keys still creates
      // one.
      if (!d_->find(section)) d_->sections.push_back({section, {}});
      continue;
    }
    // Splits at the first '=', so `a=b=c` gives key `a` and raw value `b=c`.
    auto eq = line.find('=');
    if (eq == std::string::npos || section.empty()) {
      if (error) *error = "line " + std::to_string(number) + ": expected [section] or key=value";
      // A bad line discards the sections read so far, so a failed parse leaves the object empty,
      // not half filled.
      d_->sections.clear();
      return false;
    }
    std::string key = trim(line.substr(0, eq));
    std::string raw = trim(line.substr(eq + 1));
    // Does not throw on bad JSON: `3` becomes a number, `"3"` a string, and `hello` is discarded
    // and kept as the string hello.
    Variant v = Variant::parse(raw, nullptr, false);
    if (v.is_discarded()) v = raw;  // bare words read as text
    set_value(section, key, v);
  }
  return true;
}

std::string ConfigFile::to_text() const {
  std::string out;
  for (auto& [name, kv] : d_->sections) {
    if (!out.empty()) out += "\n";
    out += "[" + name + "]\n\n";
    // Indent -1 keeps even nested values on one line, which parse needs because it reads line by
    // line.
    for (auto& [k, v] : kv) out += k + "=" + v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  return out;
}

bool ConfigFile::save(const std::string& path, std::string* error) const {
  return files::write_atomic(path, to_text(), error);
}

namespace {
bool all_text_utf8(const Variant& v) {
  if (v.is_string()) return str::is_valid_utf8(v.get_ref<const std::string&>());
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (!str::is_valid_utf8(it.key()) || !all_text_utf8(it.value())) return false;
    return true;
  }
  if (v.is_array()) {
    for (const auto& e : v)
      if (!all_text_utf8(e)) return false;
  }
  // Numbers, booleans and null hold no text, so they pass.
  return true;
}
}  // namespace

bool ConfigFile::set_value(const std::string& section, const std::string& key, const Variant& value) {
  // Checked before the section is looked up, so a refused value does not leave a new empty section
  // behind.
  if (!str::is_valid_utf8(section) || !str::is_valid_utf8(key) || !all_text_utf8(value)) return false;
  auto* kv = d_->find(section);
  if (!kv) {
    d_->sections.push_back({section, {}});
    kv = &d_->sections.back().second;
  }
  for (auto& [k, v] : *kv)
    if (k == key) {
      // Overwriting keeps the key's place in the order.
      v = value;
      return true;
    }
  kv->push_back({key, value});
  return true;
}

Variant ConfigFile::get_value(const std::string& section, const std::string& key, const Variant& fallback) const {
  auto* kv = d_->find(section);
  if (!kv) return fallback;
  for (auto& [k, v] : *kv)
    if (k == key) return v;
  return fallback;
}

bool ConfigFile::has_section(const std::string& section) const { return d_->find(section) != nullptr; }

bool ConfigFile::has_section_key(const std::string& section, const std::string& key) const {
  auto* kv = d_->find(section);
  if (!kv) return false;
  for (auto& [k, v] : *kv)
    if (k == key) return true;
  return false;
}

void ConfigFile::erase_section(const std::string& section) {
  std::erase_if(d_->sections, [&](const auto& s) { return s.first == section; });
}

std::vector<std::string> ConfigFile::get_sections() const {
  std::vector<std::string> out;
  for (auto& [name, kv] : d_->sections) out.push_back(name);
  return out;
}

std::vector<std::string> ConfigFile::get_section_keys(const std::string& section) const {
  std::vector<std::string> out;
  if (auto* kv = d_->find(section))
    for (auto& [k, v] : *kv) out.push_back(k);
  return out;
}

}  // namespace vz
