#pragma once
// Checked readers for the values of a mode's sync record, which arrives from
// the network: a wrong type or an out-of-range number reads as absent.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/variant.h"

namespace game::sync {

inline std::optional<int> parse_id(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

inline std::optional<int> as_int(const vz::Variant& v) {
  if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(d);
  }
  return std::nullopt;
}

inline std::optional<double> as_finite(const vz::Variant& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A position as text "(x, y, z)", read back exactly by parse_vec3, which
// refuses coordinates beyond MAX_COORDINATE.
constexpr float MAX_COORDINATE = 1.0e7f;
std::string format_vec3(const glm::vec3& v);
std::optional<glm::vec3> parse_vec3(const std::string& text);

}  // namespace game::sync
