#pragma once
#include <string>
#include <string_view>

namespace vz {

// Percent-encodes every byte outside the unreserved characters of RFC 3986
// (letters, digits, "-", "_", "." and "~").
std::string uri_encode(std::string_view text);

}  // namespace vz
