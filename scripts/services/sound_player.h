#pragma once
// What the game asks of the root "AudioManager": positional and flat effects
// by name. A name without a sound plays nothing.
#include <string>

#include <glm/glm.hpp>

namespace game {

class SoundPlayer {
 public:
  static constexpr const char* NODE_NAME = "AudioManager";
  virtual ~SoundPlayer() = default;
  virtual void play_sfx(const std::string& name, const glm::vec3& pos) = 0;
  // A flat effect, at a multiple of the effects' volume.
  virtual void play_sfx_2d(const std::string& name, float volume_mult = 1.0f) {
    (void)name;
    (void)volume_mult;
  }
};

}  // namespace game
