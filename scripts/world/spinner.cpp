#include "scripts/world/spinner.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

namespace game {

void Spinner::_process(double delta) {
  rotation += angular_velocity * static_cast<float>(delta);
  // Keep the angles small so that precision lasts for the arena's life.
  for (int i = 0; i < 3; ++i) rotation[i] = std::fmod(rotation[i], glm::two_pi<float>());
}

}  // namespace game
