#pragma once
// A flat (non-positional) player: plays its clip on a bus at a level and
// pitch.
#include <string>

#include "engine/audio/audio_playback.h"
#include "engine/core/node.h"

namespace vz {

class AudioPlayer : public Node, public AudioPlayback {
 public:
  explicit AudioPlayer(std::string name = "AudioPlayer");

  void _enter_tree() override;
  void _exit_tree() override;
  void _audio_sync(AudioVoice& voice) override;
};

}  // namespace vz
