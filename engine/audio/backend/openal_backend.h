#pragma once
// The client's sound: voices as sources of an output device, or of a loopback
// device that renders into memory (how tests listen).
#include <memory>

#include "engine/audio/audio_backend.h"

namespace vz {

class SceneTree;

// Makes the tree's audio sound through the default output device. False, and
// the audio stays silent, when no device opens.
bool install_openal_audio(SceneTree& tree);

class OpenALBackend : public AudioBackend {
 public:
  // Null when the device or its context cannot be opened.
  static std::unique_ptr<OpenALBackend> open_device(const char* device_name = nullptr);
  static std::unique_ptr<OpenALBackend> open_loopback(int mix_rate = 44100);
  ~OpenALBackend() override;

  // Loopback only: mixes `frames` frames of interleaved stereo floats.
  void render(float* out, int frames);
  int get_mix_rate() const;

  void play(AudioVoice& voice, double from) override;
  void stop(AudioVoice& voice) override;
  void release(AudioVoice& voice) override;
  void update(AudioVoice& voice, double delta) override;
  double get_playback_position(const AudioVoice& voice) const override;
  void set_listener(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up) override;
  std::shared_ptr<AudioStream> decode_mp3(const std::string& path) override;
  void end_frame() override;

 private:
  struct Impl;
  explicit OpenALBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vz
