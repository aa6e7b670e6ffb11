#pragma once
// Small text helpers shared by the parsers of configs, consoles and commands.
#include <string>
#include <string_view>

namespace vz::str {

// Without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string trim(std::string_view s);
// ASCII lower case; other bytes unchanged.
std::string to_lower(std::string s);
// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF).
bool is_valid_utf8(std::string_view s);

}  // namespace vz::str
