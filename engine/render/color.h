#pragma once
// Colours: RGBA, each channel 0..1.
#include <glm/glm.hpp>

namespace vz {

using Color = glm::vec4;

}  // namespace vz
