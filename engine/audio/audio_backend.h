#pragma once
// Where voices actually sound. The silent backend (server, tests without a
// device) only keeps time; the client installs a device backend.
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace vz {

class AudioStream;
class AudioVoice;

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Starts the voice's clip `from` seconds in (restarting it if it plays).
  virtual void play(AudioVoice& voice, double from) = 0;
  virtual void stop(AudioVoice& voice) = 0;
  // The voice leaves for good (its player left the tree).
  virtual void release(AudioVoice& voice) { stop(voice); }
  // Pushes the voice's gain, pitch and position, and advances it by `delta`
  // seconds; a one-shot clip that ran out is marked finished and not playing.
  virtual void update(AudioVoice& voice, double delta) = 0;
  virtual double get_playback_position(const AudioVoice& voice) const = 0;
  virtual void set_listener(const glm::vec3& /*position*/, const glm::vec3& /*forward*/, const glm::vec3& /*up*/) {}
  // Decodes an MP3 file into a clip; null where this backend cannot.
  virtual std::shared_ptr<AudioStream> decode_mp3(const std::string& /*path*/) { return nullptr; }
  // After every voice was updated this frame.
  virtual void end_frame() {}
};

// Keeps time only: positions advance with the frames and one-shot clips end
// when their length has passed.
std::unique_ptr<AudioBackend> make_silent_audio_backend();

}  // namespace vz
