/*
 * Moves voices along in time without producing sound, so playback positions and endings still come
 * about. play() starts a voice, and repeated update() calls carry it on until it wraps or
 * finishes.
 */
#include <cmath>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_voice.h"

namespace vz {

namespace {
class SilentAudioBackend : public AudioBackend {
 public:
  void play(AudioVoice& v, double from) override {
    v.position_sec = std::max(0.0, from);
    v.playing = true;
    v.finished = false;
  }
  void stop(AudioVoice& v) override {
    v.playing = false;
    v.position_sec = 0.0;
  }
  void update(AudioVoice& v, double delta) override {
    if (!v.playing || !v.stream) return;
    const double length = v.stream->get_length();
    v.position_sec += delta * std::max(0.0f, v.pitch);
    // Wrapping keeps the overshoot: 2.2 s into a 2 s loop becomes 0.2. A loop of zero length
    // finishes below instead.
    if (v.stream->loop && length > 0.0) {
      v.position_sec = std::fmod(v.position_sec, length);
    } else if (v.position_sec >= length) {
      v.playing = false;
      v.finished = true;
      v.position_sec = 0.0;
    }
  }
  double get_playback_position(const AudioVoice& v) const override { return v.playing ? v.position_sec : 0.0; }
};
}  // namespace

std::unique_ptr<AudioBackend> make_silent_audio_backend() { return std::make_unique<SilentAudioBackend>(); }

}  // namespace vz
