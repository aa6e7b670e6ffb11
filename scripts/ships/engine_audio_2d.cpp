/*
 * Loads three engine clips through the audio system into a tree extension and hands each player
 * pointers to them when it first enters the tree. After that, play_recording swaps the player's
 * own stream and set_level adjusts it while it runs, whereas play_once sounds a clip on a separate
 * child, leaving the player's stream alone. Before entry the clips are null, so play requests make
 * no sound.
 */
#include "scripts/ships/engine_audio_2d.h"

#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_tree.h"

namespace game {

namespace {

// The recordings of one tree, read from disk once.
class EngineRecordings : public vz::TreeExtension {
 public:
  explicit EngineRecordings(vz::SceneTree& tree) {
    auto& audio = tree.extension<vz::AudioSystem>();
    startup = audio.load_mp3(EngineAudio2D::STARTUP_PATH);
    launch = audio.load_mp3(EngineAudio2D::LAUNCH_PATH);
    fly = audio.load_mp3(EngineAudio2D::FLY_PATH);
    if (fly) {
      // Our own looping copy: the loaded clip may be shared.
      fly = std::make_shared<vz::AudioStream>(*fly);
      fly->loop = true;
    }
  }
  std::shared_ptr<vz::AudioStream> startup, launch, fly;
};

}  // namespace

EngineAudio2D::EngineAudio2D() : vz::AudioPlayer(NODE_NAME) {
  bus = "SFX";
  volume_db = -6.0f;
  pitch_scale = 1.0f;
}

void EngineAudio2D::_enter_tree() {
  vz::AudioPlayer::_enter_tree();
  // Re-entering the tree with clips in hand keeps the stream chosen last instead of going back to
  // the startup clip.
  if (!startup_ && !launch_ && !fly_) {
    auto& rec = get_tree()->extension<EngineRecordings>();
    startup_ = rec.startup;
    launch_ = rec.launch;
    fly_ = rec.fly;
    stream = startup_;
  }
}

const std::shared_ptr<vz::AudioStream>& EngineAudio2D::recording(Recording r) const {
  return r == Recording::STARTUP ? startup_ : r == Recording::LAUNCH ? launch_ : fly_;
}

bool EngineAudio2D::play_once(Recording r) {
  const auto& clip = recording(r);
  if (!clip) return false;
  // Our child, so it ends with the ship at the latest.
  auto* once = add_child(std::make_unique<vz::AudioPlayer>("OneShot"));
  once->stream = clip;
  once->bus = "Master";
  once->volume_db = 0.0f;
  // Deletion is queued because this handler runs inside the player's own signal.
  once->finished.connect(once, [once] { once->queue_free(); });
  once->play();
  return true;
}

void EngineAudio2D::play_recording(Recording r, float volume_db_, float pitch) {
  stream = recording(r);
  set_level(volume_db_, pitch);
  if (stream) play();
}

void EngineAudio2D::set_level(float volume_db_, float pitch) {
  volume_db = volume_db_;
  pitch_scale = pitch;
}

}  // namespace game
