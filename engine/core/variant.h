#pragma once
// The dynamic value type of the game: dictionaries, arrays, numbers and text,
// kept in insertion order. Headers see only the forward declaration; include
// <nlohmann/json.hpp> in a source file to use it.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vz {
using Variant = nlohmann::ordered_json;

// Adds a key the caller knows the object lacks (keys taken from a map or a
// set). operator[] looks for it first, one comparison per key already there,
// so filling a dictionary of every pilot with it grows with the square of
// their number.
void append_new_key(Variant& object, std::string key, Variant value);
}  // namespace vz
