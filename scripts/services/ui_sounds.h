#pragma once
// What the front-end screens ask of the root "AudioManager": interface
// clicks, effects without a position, and the menu music.
#include <string>

namespace game {

class UiSounds {
 public:
  static constexpr const char* NODE_NAME = "AudioManager";
  virtual ~UiSounds() = default;
  virtual void play_ui_sound(const std::string& name) = 0;
  virtual void play_sfx_2d(const std::string& name, float volume_mult = 1.0f) = 0;
  virtual void play_music(const std::string& track_name, double fade_duration = 1.0) = 0;
};

}  // namespace game
