#pragma once
// The ship's flat engine-sound player on the "SFX" bus. The three engine
// recordings are loaded once per tree and shared by every ship; a recording
// that is absent plays nothing.
#include <memory>

#include "engine/audio/audio_player.h"
#include "scripts/ships/engine_sound_player.h"

namespace vz {
class AudioStream;
}

namespace game {

class EngineAudio2D : public vz::AudioPlayer, public EngineSoundPlayer {
 public:
  static constexpr const char* NODE_NAME = "EngineAudio2D";
  static constexpr const char* STARTUP_PATH = "res://assets/audio/sfx/engine_startup.mp3";
  static constexpr const char* LAUNCH_PATH = "res://assets/audio/sfx/rocket_launch.mp3";
  static constexpr const char* FLY_PATH = "res://assets/audio/sfx/engine_fly.mp3";

  EngineAudio2D();

  void play_recording(Recording r, float volume_db, float pitch) override;
  void set_level(float volume_db, float pitch) override;
  void stop_recording() override { stop(); }
  bool is_recording_playing() const override { return is_playing(); }
  bool has_recording(Recording r) const override { return recording(r) != nullptr; }
  bool play_once(Recording r) override;

  void _enter_tree() override;

 private:
  const std::shared_ptr<vz::AudioStream>& recording(Recording r) const;
  std::shared_ptr<vz::AudioStream> startup_, launch_, fly_;
};

}  // namespace game
