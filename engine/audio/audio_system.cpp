/*
 * Stands between the player nodes and one backend. A player registers its voice, then starts and
 * stops it through _play and _stop; on each process frame mix lets the owner refresh the voice,
 * passes it to the backend and afterwards reports the clips that ended. The voices belong to the
 * players and are held here as plain pointers, so each must be unregistered before it is
 * destroyed.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_voice.h"
#include "engine/audio/mp3_info.h"
#include "engine/core/node.h"
#include "engine/io/files.h"
#include "engine/os/platform.h"

namespace vz {

namespace {
// Beyond this a gain is a mistake, not a level (+24 dB).
constexpr float MAX_GAIN = 16.0f;
}  // namespace

AudioSystem::AudioSystem(SceneTree& tree) : tree_(tree), backend_(make_silent_audio_backend()) {
  buses_ = {{"Master"}, {"Music"}, {"SFX"}, {"UI"}};
  frame_connection_ = tree_.process_frame.connect([this](double delta) { mix(delta); });
}

AudioSystem::~AudioSystem() {
  // Disconnects first, so that no further frame calls mix on a system being destroyed.
  frame_connection_.disconnect();
  for (AudioVoice* v : voices_) backend_->release(*v);
}

float AudioSystem::linear_to_db(float linear) {
  // Written as a negation so that NaN ends up here too, along with zero and negative values.
  if (!(linear > 0.0f)) return -std::numeric_limits<float>::infinity();
  return 20.0f * std::log10(linear);
}

float AudioSystem::db_to_linear(float db) {
  if (std::isnan(db)) return 0.0f;
  // 0 dB gives 1, -20 dB gives 0.1.
  return std::pow(10.0f, db / 20.0f);
}

const AudioSystem::Bus* AudioSystem::find_bus(const std::string& name) const {
  for (auto& b : buses_)
    if (b.name == name) return &b;
  return nullptr;
}

AudioSystem::Bus* AudioSystem::find_bus(const std::string& name) {
  for (auto& b : buses_)
    if (b.name == name) return &b;
  return nullptr;
}

bool AudioSystem::has_bus(const std::string& bus) const { return find_bus(bus) != nullptr; }

std::vector<std::string> AudioSystem::get_bus_names() const {
  std::vector<std::string> names;
  for (auto& b : buses_) names.push_back(b.name);
  return names;
}

void AudioSystem::set_bus_volume_db(const std::string& bus, float db) {
  // An unknown bus is ignored, and NaN is stored as 0 dB.
  if (Bus* b = find_bus(bus)) b->volume_db = std::isnan(db) ? 0.0f : db;
}

float AudioSystem::get_bus_volume_db(const std::string& bus) const {
  const Bus* b = find_bus(bus);
  return b ? b->volume_db : 0.0f;
}

void AudioSystem::set_bus_volume_linear(const std::string& bus, float linear) {
  set_bus_volume_db(bus, linear_to_db(linear));
}

float AudioSystem::get_bus_volume_linear(const std::string& bus) const {
  return db_to_linear(get_bus_volume_db(bus));
}

void AudioSystem::set_bus_mute(const std::string& bus, bool mute) {
  if (Bus* b = find_bus(bus)) b->mute = mute;
}

bool AudioSystem::is_bus_mute(const std::string& bus) const {
  const Bus* b = find_bus(bus);
  return b && b->mute;
}

float AudioSystem::get_bus_gain(const std::string& bus) const {
  const Bus* master = find_bus("Master");
  const Bus* own = find_bus(bus);
  if (!own) own = master;
  // `master` is not null: the constructor adds that bus and nothing removes it.
  if (own->mute || master->mute) return 0.0f;
  float g = db_to_linear(own->volume_db);
  // Master counts once, even for a voice directly on it. SFX and Master both at -20 dB give 0.1 *
  // 0.1 = 0.01.
  if (own != master) g *= db_to_linear(master->volume_db);
  return std::min(g, MAX_GAIN);
}

void AudioSystem::set_listener_transform(const glm::mat4& t) {
  // Column 3 of the matrix is the position, column 1 is up, and column 2 points backwards, hence
  // the minus sign.
  listener_position_ = glm::vec3(t[3]);
  glm::vec3 forward = -glm::vec3(t[2]);
  glm::vec3 up = glm::vec3(t[1]);
  backend_->set_listener(listener_position_, forward, up);
}

void AudioSystem::set_backend(std::unique_ptr<AudioBackend> backend) {
  if (!backend) backend = make_silent_audio_backend();
  std::vector<std::pair<AudioVoice*, double>> resume;
  for (AudioVoice* v : voices_) {
    // The position has to be read before release, which gives up the voice's source.
    if (v->playing) resume.emplace_back(v, backend_->get_playback_position(*v));
    backend_->release(*v);
    v->playing = false;
    // A handle means something only to the backend that gave it out.
    v->handle = -1;
  }
  backend_ = std::move(backend);
  for (auto& [v, pos] : resume) {
    // Refreshes gain, pitch and position first, so the clip does not restart with old values.
    v->owner->_audio_sync(*v);
    backend_->play(*v, pos);
  }
}

std::shared_ptr<AudioStream> AudioSystem::load_mp3(const std::string& path) {
  // A backend that cannot decode returns null; the file is then only scanned for its rate and
  // length.
  if (auto decoded = backend_->decode_mp3(files::globalize(path))) return decoded;
  auto bytes = files::read_text(path);
  if (!bytes) {
    tree_.os().push_error("Cannot read audio file: " + path);
    return nullptr;
  }
  Mp3Info info = Mp3Info::scan(*bytes);
  if (info.frames == 0) {
    tree_.os().push_error("No MPEG audio in: " + path);
    return nullptr;
  }
  auto s = std::make_shared<AudioStream>();
  s->mix_rate = info.sample_rate;
  s->length_hint = info.length_sec;
  return s;
}

void AudioSystem::_register(AudioVoice* voice) {
  // Registering a voice twice has no effect, so mix advances it once a frame.
  if (std::find(voices_.begin(), voices_.end(), voice) == voices_.end()) voices_.push_back(voice);
}

void AudioSystem::_unregister(AudioVoice* voice) {
  auto it = std::find(voices_.begin(), voices_.end(), voice);
  if (it == voices_.end()) return;
  backend_->release(*voice);
  voice->playing = false;
  voice->handle = -1;
  voices_.erase(it);
}

void AudioSystem::_play(AudioVoice* voice, double from) {
  if (!voice->stream) {
    // Playing without a clip acts as a stop, which also silences the previous clip.
    _stop(voice);
    return;
  }
  voice->owner->_audio_sync(*voice);
  backend_->play(*voice, from);
  voice->started_this_frame = true;
}

void AudioSystem::_stop(AudioVoice* voice) {
  backend_->stop(*voice);
  voice->playing = false;
  // Drops an end that mix has not collected yet, so a stopped clip does not emit `finished`.
  voice->finished = false;
}

double AudioSystem::_get_playback_position(const AudioVoice* voice) const {
  return backend_->get_playback_position(*voice);
}

void AudioSystem::mix(double delta) {
  // A handler of `finished` may start, stop or free players: collect first.
  std::vector<AudioVoice*> ended;
  for (AudioVoice* v : voices_) {
    // _audio_sync must not register or unregister voices: that would invalidate this loop's
    // iterators.
    v->owner->_audio_sync(*v);
    // A clip started during this frame starts sounding now; its time runs
    // from the next frame on.
    backend_->update(*v, v->started_this_frame ? 0.0 : delta);
    v->started_this_frame = false;
    if (v->finished) {
      // Cleared on collection, so that one end is reported once.
      v->finished = false;
      ended.push_back(v);
    }
  }
  backend_->end_frame();
  // A clip that an earlier handler started again is playing by now and gets no notice.
  for (AudioVoice* v : ended) {
    // Still registered? (an earlier handler may have freed it)
    if (std::find(voices_.begin(), voices_.end(), v) != voices_.end() && !v->playing) v->owner->_audio_finished();
  }
}

}  // namespace vz
