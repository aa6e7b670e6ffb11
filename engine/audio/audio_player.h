#pragma once
// A flat (non-positional) player: plays its clip on a bus at a level and
// pitch. Parameters may change while it plays; a new clip takes effect at the
// next play(). Outside the tree it plays nothing.
#include <memory>
#include <string>

#include "engine/audio/audio_voice.h"
#include "engine/core/node.h"

namespace vz {

class AudioStream;
class AudioSystem;

class AudioPlayer : public Node, public AudioVoice::Owner {
 public:
  explicit AudioPlayer(std::string name = "AudioPlayer");
  ~AudioPlayer() override;

  std::shared_ptr<AudioStream> stream;
  float volume_db = 0.0f;
  float pitch_scale = 1.0f;
  std::string bus = "Master";
  bool autoplay = false;

  void play(double from_position = 0.0);
  void stop();
  bool is_playing() const { return voice_.playing; }
  double get_playback_position() const;

  // A clip that plays once has ended (not emitted by stop()).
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
