#pragma once
// A positional player: sounds at its global position as heard from the
// listener, its gain falling off as unit_size / distance beyond unit_size,
// and silent beyond max_distance (0: no limit).
#include <memory>
#include <string>

#include "engine/audio/audio_voice.h"
#include "engine/core/node3d.h"

namespace vz {

class AudioStream;
class AudioSystem;

class AudioPlayer3D : public Node3D, public AudioVoice::Owner {
 public:
  explicit AudioPlayer3D(std::string name = "AudioPlayer3D");
  ~AudioPlayer3D() override;

  std::shared_ptr<AudioStream> stream;
  float volume_db = 0.0f;
  float pitch_scale = 1.0f;
  std::string bus = "Master";
  bool autoplay = false;
  float unit_size = 10.0f;
  float max_distance = 0.0f;

  void play(double from_position = 0.0);
  void stop();
  bool is_playing() const { return voice_.playing; }
  double get_playback_position() const;
  // The gain the listener hears now (level, buses and distance).
  float get_effective_gain() const;

  Signal<> finished;

  void _enter_tree() override;
  void _exit_tree() override;
  void _audio_sync(AudioVoice& voice) override;
  void _audio_finished() override { finished.emit(); }

 private:
  AudioVoice voice_{this};
  AudioSystem* system_ = nullptr;
};

}  // namespace vz
