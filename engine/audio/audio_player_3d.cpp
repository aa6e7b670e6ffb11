#include "engine/audio/audio_player_3d.h"

#include <glm/geometric.hpp>

#include "engine/audio/audio_system.h"

namespace vz {

AudioPlayer3D::AudioPlayer3D(std::string name) : Node3D(std::move(name)) {}

AudioPlayer3D::~AudioPlayer3D() {
  if (system_) system_->_unregister(&voice_);
}

void AudioPlayer3D::_enter_tree() {
  system_ = &get_tree()->extension<AudioSystem>();
  system_->_register(&voice_);
  if (autoplay) play();
}

void AudioPlayer3D::_exit_tree() {
  if (system_) system_->_unregister(&voice_);
  system_ = nullptr;
}

void AudioPlayer3D::play(double from_position) {
  if (!system_) return;
  voice_.stream = stream;
  system_->_play(&voice_, from_position);
}

void AudioPlayer3D::stop() {
  if (system_) system_->_stop(&voice_);
}

double AudioPlayer3D::get_playback_position() const {
  return system_ ? system_->_get_playback_position(&voice_) : 0.0;
}

float AudioPlayer3D::get_effective_gain() const {
  if (!system_) return 0.0f;
  float gain = AudioSystem::db_to_linear(volume_db) * system_->get_bus_gain(bus);
  float d = glm::distance(get_global_position(), system_->get_listener_position());
  if (max_distance > 0.0f && d > max_distance) return 0.0f;
  if (unit_size > 0.0f && d > unit_size) gain *= unit_size / d;
  return gain;
}

void AudioPlayer3D::_audio_sync(AudioVoice& v) {
  v.gain = get_effective_gain();
  v.pitch = pitch_scale > 0.01f ? pitch_scale : 0.01f;
  v.positional = true;
  v.position = get_global_position();
}

}  // namespace vz
