/*
 * Registers the voice while the node is in the tree and gives it a gain that ignores distance.
 */
#include "engine/audio/audio_player.h"

namespace vz {

AudioPlayer::AudioPlayer(std::string name) : Node(std::move(name)) {}

void AudioPlayer::_enter_tree() { _attach(*get_tree()); }

void AudioPlayer::_exit_tree() { _detach(); }

void AudioPlayer::_audio_sync(AudioVoice& v) {
  v.gain = _bus_gain();
  v.pitch = _pitch();
  v.positional = false;
}

}  // namespace vz
