#pragma once
// The two volumes of the root "AudioManager" as the settings screen sets
// them: clamped to 0..1, applied at once and stored in the profile.
namespace game {

class VolumeSettings {
 public:
  virtual ~VolumeSettings() = default;
  virtual void set_music_volume(double volume) = 0;
  virtual void set_sfx_volume(double volume) = 0;
};

}  // namespace game
