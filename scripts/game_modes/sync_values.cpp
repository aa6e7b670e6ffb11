#include "scripts/game_modes/sync_values.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace game::sync {

std::string format_vec3(const glm::vec3& v) {
  // Nine significant digits bring every float back unchanged.
  char text[96];
  std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return text;
}

std::optional<glm::vec3> parse_vec3(const std::string& text) {
  if (text.size() > 96) return std::nullopt;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  char close = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), " (%f , %f , %f %c%n", &x, &y, &z, &close, &used) != 4 || close != ')')
    return std::nullopt;
  if (text.find_first_not_of(' ', static_cast<std::size_t>(used)) != std::string::npos) return std::nullopt;
  // Far beyond any arena: a place the physics grid cannot hold.
  for (float c : {x, y, z})
    if (!std::isfinite(c) || std::fabs(c) > MAX_COORDINATE) return std::nullopt;
  return glm::vec3(x, y, z);
}

}  // namespace game::sync
