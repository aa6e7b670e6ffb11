#pragma once
// What the game asks of the root "AudioManager": positional effects by name.
// A name without a sound plays nothing.
#include <string>

#include <glm/glm.hpp>

namespace game {

class SoundPlayer {
 public:
  static constexpr const char* NODE_NAME = "AudioManager";
  virtual ~SoundPlayer() = default;
  virtual void play_sfx(const std::string& name, const glm::vec3& pos) = 0;
};

}  // namespace game
