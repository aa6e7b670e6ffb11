#pragma once
// What the flat and the positional player share: the clip, level, pitch and
// bus, and the voice the tree's audio system plays while the player is in
// the tree. Parameters may change while it plays; a new clip takes effect at
// the next play(). Outside the tree it plays nothing.
#include <memory>
#include <string>

#include "engine/audio/audio_voice.h"
#include "engine/core/signal.h"

namespace vz {

class AudioStream;
class AudioSystem;
class SceneTree;

class AudioPlayback : public AudioVoice::Owner {
 public:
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

  void _audio_finished() override { finished.emit(); }

 protected:
  AudioPlayback() = default;
  ~AudioPlayback() override;
  // From the player's _enter_tree and _exit_tree.
  void _attach(SceneTree& tree);
  void _detach();
  // The level and bus gain; 0 outside the tree.
  float _bus_gain() const;
  float _pitch() const { return pitch_scale > 0.01f ? pitch_scale : 0.01f; }

  AudioVoice voice_{this};
  AudioSystem* system_ = nullptr;
};

}  // namespace vz
