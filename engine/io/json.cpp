/*
 * Wraps the JSON library so that malformed text comes back as false instead of an exception, and
 * joins it to the file functions. Loading is read_text then parse; saving is stringify then
 * write_atomic.
 */
#include "engine/io/json.h"

#include <nlohmann/json.hpp>

#include "engine/io/files.h"

namespace vz::json {

bool parse(std::string_view text, Variant& out, std::string* error) {
  out = Variant::parse(text, nullptr, false);
  if (out.is_discarded()) {
    // A discarded value is a parser marker, not usable data, so callers get null instead.
    out = Variant();
    if (error) {
      // Re-parse with exceptions only to get the position for the message.
      try {
        Variant probe = Variant::parse(text);
        (void)probe;
      } catch (const std::exception& e) {
        *error = e.what();
      }
    }
    return false;
  }
  return true;
}

bool load_file(std::string_view path, Variant& out, std::string* error) {
  auto text = files::read_text(path);
  if (!text) {
    // Clears whatever the caller's variable held, so an old value cannot pass for the file's
    // contents.
    out = Variant();
    if (error) *error = "cannot read " + files::globalize(path);
    return false;
  }
  return parse(*text, out, error);
}

std::string stringify(const Variant& value, int indent) {
  // Invalid UTF-8 is replaced, where the default handler would throw.
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool save_file(std::string_view path, const Variant& value, int indent, std::string* error) {
  return files::write_atomic(path, stringify(value, indent), error);
}

std::string text_at(const Variant& obj, const char* key, const std::string& fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  // A number is not converted: for {"n": 5}, key "n" gives the fallback.
  return (it == obj.end() || !it->is_string()) ? fallback : it->get<std::string>();
}

}  // namespace vz::json
