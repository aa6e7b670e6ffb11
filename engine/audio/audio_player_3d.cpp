/*
 * Registers the voice while the node is in the tree and, at each sync, gives it the node's
 * position and a gain already lowered for distance.
 */
#include "engine/audio/audio_player_3d.h"

#include <glm/geometric.hpp>

#include "engine/audio/audio_system.h"

namespace vz {

AudioPlayer3D::AudioPlayer3D(std::string name) : Node3D(std::move(name)) {}

void AudioPlayer3D::_enter_tree() { _attach(*get_tree()); }

void AudioPlayer3D::_exit_tree() { _detach(); }

float AudioPlayer3D::get_effective_gain() const {
  if (!system_) return 0.0f;
  float gain = _bus_gain();
  float d = glm::distance(get_global_position(), system_->get_listener_position());
  if (max_distance > 0.0f && d > max_distance) return 0.0f;
  // With unit_size 10, a listener 40 away hears a quarter of the bus gain.
  if (unit_size > 0.0f && d > unit_size) gain *= unit_size / d;
  return gain;
}

void AudioPlayer3D::_audio_sync(AudioVoice& v) {
  v.gain = get_effective_gain();
  v.pitch = _pitch();
  v.positional = true;
  v.position = get_global_position();
}

}  // namespace vz
