#pragma once
// What a backend sees of one player: the clip, its final gain (player, buses
// and distance already applied), pitch, and where it sounds. Player nodes own
// their voice; the audio system fills it in every frame.
#include <memory>

#include <glm/glm.hpp>

namespace vz {

class AudioStream;

class AudioVoice {
 public:
  // The node behind a voice: refreshes the voice's parameters each frame and
  // hears when a clip that plays once has ended.
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual void _audio_sync(AudioVoice& voice) = 0;
    virtual void _audio_finished() = 0;
  };

  explicit AudioVoice(Owner* voice_owner) : owner(voice_owner) {}
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  Owner* owner;
  std::shared_ptr<AudioStream> stream;
  float gain = 1.0f;
  float pitch = 1.0f;
  bool positional = false;
  glm::vec3 position{0.0f};

  // Kept by the backend.
  bool playing = false;
  bool finished = false;       // set by the backend when a one-shot clip ran out
  bool started_this_frame = false;
  double position_sec = 0.0;   // the silent backend's clock
  int handle = -1;             // the backend's source, if it has one
};

}  // namespace vz
