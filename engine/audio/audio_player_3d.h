#pragma once
// A positional player: sounds at its global position as heard from the
// listener, its gain falling off as unit_size / distance beyond unit_size,
// and silent beyond max_distance (0: no limit).
#include <string>

#include "engine/audio/audio_playback.h"
#include "engine/core/node3d.h"

namespace vz {

class AudioPlayer3D : public Node3D, public AudioPlayback {
 public:
  explicit AudioPlayer3D(std::string name = "AudioPlayer3D");

  float unit_size = 10.0f;
  float max_distance = 0.0f;

  // The gain the listener hears now (level, buses and distance).
  float get_effective_gain() const;

  void _enter_tree() override;
  void _exit_tree() override;
  void _audio_sync(AudioVoice& voice) override;
};

}  // namespace vz
