#include "engine/audio/audio_player.h"

#include "engine/audio/audio_system.h"

namespace vz {

AudioPlayer::AudioPlayer(std::string name) : Node(std::move(name)) {}

AudioPlayer::~AudioPlayer() {
  if (system_) system_->_unregister(&voice_);
}

void AudioPlayer::_enter_tree() {
  system_ = &get_tree()->extension<AudioSystem>();
  system_->_register(&voice_);
  if (autoplay) play();
}

void AudioPlayer::_exit_tree() {
  if (system_) system_->_unregister(&voice_);
  system_ = nullptr;
}

void AudioPlayer::play(double from_position) {
  if (!system_) return;
  voice_.stream = stream;
  system_->_play(&voice_, from_position);
}

void AudioPlayer::stop() {
  if (system_) system_->_stop(&voice_);
}

double AudioPlayer::get_playback_position() const {
  return system_ ? system_->_get_playback_position(&voice_) : 0.0;
}

void AudioPlayer::_audio_sync(AudioVoice& v) {
  v.gain = system_ ? AudioSystem::db_to_linear(volume_db) * system_->get_bus_gain(bus) : 0.0f;
  v.pitch = pitch_scale > 0.01f ? pitch_scale : 0.01f;
  v.positional = false;
}

}  // namespace vz
