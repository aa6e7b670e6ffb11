#pragma once
// The dynamic value type of the game: dictionaries, arrays, numbers and text,
// kept in insertion order. Headers see only the forward declaration; include
// <nlohmann/json.hpp> in a source file to use it.
#include <nlohmann/json_fwd.hpp>

namespace vz {
using Variant = nlohmann::ordered_json;
}  // namespace vz
