#pragma once
// JSON text in and out. A malformed text is reported, never fatal.
#include <string>
#include <string_view>

#include "engine/core/variant.h"

namespace vz::json {

// Parses `text` into `out`. On failure `out` is left null and `error` says
// where and why.
bool parse(std::string_view text, Variant& out, std::string* error = nullptr);
// Reads and parses a file; false (with `error`) when missing or malformed.
bool load_file(std::string_view path, Variant& out, std::string* error = nullptr);
std::string stringify(const Variant& value, int indent = -1);
// The text at `key` of an object; `fallback` when `obj` is not an object or
// the value is missing or not text.
std::string text_at(const Variant& obj, const char* key, const std::string& fallback = {});
// Writes atomically.
bool save_file(std::string_view path, const Variant& value, int indent = 2, std::string* error = nullptr);

}  // namespace vz::json
