/*
 * Passes a player's calls on to the tree's audio system, which it knows only between _attach and
 * _detach; outside that span play and stop do nothing, and position and gain read 0.
 */
#include "engine/audio/audio_playback.h"

#include "engine/audio/audio_system.h"
#include "engine/core/scene_tree.h"

namespace vz {

// The system holds a plain pointer to voice_, so it must be dropped before the voice dies.
AudioPlayback::~AudioPlayback() {
  if (system_) system_->_unregister(&voice_);
}

void AudioPlayback::_attach(SceneTree& tree) {
  system_ = &tree.extension<AudioSystem>();
  system_->_register(&voice_);
  if (autoplay) play();
}

void AudioPlayback::_detach() {
  if (system_) system_->_unregister(&voice_);
  system_ = nullptr;
}

void AudioPlayback::play(double from_position) {
  if (!system_) return;
  voice_.stream = stream;
  system_->_play(&voice_, from_position);
}

void AudioPlayback::stop() {
  if (system_) system_->_stop(&voice_);
}

double AudioPlayback::get_playback_position() const {
  return system_ ? system_->_get_playback_position(&voice_) : 0.0;
}

float AudioPlayback::_bus_gain() const {
  return system_ ? AudioSystem::db_to_linear(volume_db) * system_->get_bus_gain(bus) : 0.0f;
}

}  // namespace vz
