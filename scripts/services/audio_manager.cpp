/*
 * Builds the game's clips when the node becomes ready, then answers play calls from those caches.
 * _ready creates the players first, then the effect and music clips, and applies the stored
 * volumes last, since that step writes to the music player. An effect call looks up its clip,
 * takes a player from a fixed pool and sets the gain from the current effect volume. Music has a
 * single player: a change fades out what is playing, and a callback then swaps the clip and fades
 * in. The tween and the generation counter are shared by starting and stopping, so a later change
 * overrides a fade still under way.
 */
#include "scripts/services/audio_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/os/platform.h"
#include "scripts/audio/procedural_audio.h"
#include "scripts/services/settings_source.h"

namespace game {

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;
// Minus infinity marks a mute, and std::isfinite is how the fades recognise it. It must not be an
// end point of a tween: interpolating from it yields NaN or infinity instead of a ramp.
constexpr float MUTE = -std::numeric_limits<float>::infinity();

// A linear volume as a gain in dB; 0 (or less) is an explicit mute rather
// than log10(0).
float volume_db(double volume) { return volume > 0.0 ? static_cast<float>(20.0 * std::log10(volume)) : MUTE; }

// Accepts a stored value only if it is a finite number, and clamps it to 0..1: 1.5 becomes 1.0,
// while a string or NaN gives the fallback.
double read_volume(const SettingsSource& s, const char* key, double fallback) {
  vz::Variant v = s.get_setting(key, fallback);
  if (!v.is_number()) return fallback;
  double d = v.get<double>();
  return std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : fallback;
}

double frac(double x) { return x - std::floor(x); }
double sine(double f, double t) { return std::sin(TAU * f * t); }

// Samples f, a function of time in seconds, from 0 up to but not including length. Values are not
// limited here, so each track scales its own mix down.
template <class F>
AudioManager::Clip build_track(double length, bool loop, F f) {
  const int n = static_cast<int>(length * ProceduralAudio::SAMPLE_RATE);
  std::vector<float> samples(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) samples[static_cast<std::size_t>(i)] = static_cast<float>(f(i / ProceduralAudio::SAMPLE_RATE));
  return ProceduralAudio::_create_wav(samples, loop);
}

struct Note {
  double frequency, start, length;
};
}  // namespace

AudioManager::AudioManager() : vz::Node(SERVICE_NAME) {}

void AudioManager::_ready() {
  _setup_audio_buses();
  _setup_players();
  // Start-up progress goes to standard output, not to the log service.
  std::printf("AudioManager: Generating procedural sound effects...\n");
  _generate_all_sfx();
  std::printf("AudioManager: Generated %d sound effects\n", static_cast<int>(sfx_cache.size()));
  std::printf("AudioManager: Generating music tracks...\n");
  _generate_music_tracks();
  std::printf("AudioManager: Generated %d music tracks\n", static_cast<int>(music_tracks.size()));
  std::fflush(stdout);

  // The stored volumes apply once the profile has loaded; nothing is written back.
  if (vz::Node* profile = get_tree()->get_root()->get_node("PlayerData")) {
    // The node is found by name and used only if it also implements SettingsSource; otherwise the
    // default volumes stay.
    if (auto* settings = dynamic_cast<SettingsSource*>(profile)) {
      if (profile->is_node_ready()) {
        _apply_stored_volumes(*settings);
      } else {
        // The callback goes through a NodeRef and checks the result, so it does not rely on a raw
        // pointer captured earlier.
        vz::NodeRef<vz::Node> ref(profile);
        profile->ready.connect(this, [this, ref] {
          if (auto* s = dynamic_cast<SettingsSource*>(ref.get())) _apply_stored_volumes(*s);
        });
      }
    }
  }
}

void AudioManager::_setup_players() {
  // Ownership of the player passes to this node through add_child; the members and pools keep
  // plain pointers to the children.
  auto flat = [this](const char* name, const char* bus, float db) {
    auto p = std::make_unique<vz::AudioPlayer>(name);
    p->bus = bus;
    p->volume_db = db;
    return add_child(std::move(p));
  };
  music_player = flat("MusicPlayer", BUS_MUSIC, 0.0f);
  ambient_player = flat("AmbientPlayer", BUS_MUSIC, -6.0f);
  ui_player = flat("UIPlayer", BUS_UI, 0.0f);
  for (int i = 0; i < SFX_POOL_SIZE; ++i) {
    auto p = std::make_unique<vz::AudioPlayer3D>("SFX3D_" + std::to_string(i));
    p->bus = BUS_SFX;
    p->max_distance = SFX_MAX_DISTANCE;
    // Full level within the top-down camera's usual height, then 1/distance.
    p->unit_size = 200.0f;
    sfx_pool.push_back(add_child(std::move(p)));
  }
  for (int i = 0; i < SFX_POOL_2D_SIZE; ++i) sfx_pool_2d.push_back(flat(("SFX2D_" + std::to_string(i)).c_str(), BUS_SFX, 0.0f));
}

void AudioManager::_generate_all_sfx() {
  // The random source belongs to the tree, so this can run only once the node is in one.
  vz::Random& random = get_tree()->random();
  for (const auto& e : ProceduralAudio::effects()) sfx_cache[e.name] = e.create(random);
}

void AudioManager::_generate_music_tracks() {
  music_tracks["menu"] = _create_menu_music();
  music_tracks["battle"] = _create_battle_music();
  music_tracks["victory"] = _create_victory_music();
  music_tracks["defeat"] = _create_defeat_music();
}

// The present values serve as fallbacks, so a missing setting changes nothing. While a fade runs,
// the gain is left to the tween. The effect volume needs no push to the players because it is read
// at each play.
void AudioManager::_apply_stored_volumes(const SettingsSource& settings) {
  music_volume = read_volume(settings, "music_volume", music_volume);
  sfx_volume = read_volume(settings, "sfx_volume", sfx_volume);
  if (!_music_tween || !_music_tween->is_valid()) music_player->volume_db = volume_db(music_volume);
}

SettingsSource* AudioManager::_settings() const {
  if (!get_tree()) return nullptr;
  return dynamic_cast<SettingsSource*>(get_tree()->get_root()->get_node("PlayerData"));
}

AudioManager::Clip AudioManager::_get_sfx(const std::string& sfx_name) const {
  auto it = sfx_cache.find(sfx_name);
  return it == sfx_cache.end() ? nullptr : it->second;
}

// Takes the first idle player. With all 16 busy it returns the first one, so a seventeenth effect
// replaces whatever that player holds; the flat pool does the same with its 8.
vz::AudioPlayer3D* AudioManager::_get_available_3d_player() const {
  for (auto* p : sfx_pool)
    if (!p->is_playing()) return p;
  return sfx_pool.empty() ? nullptr : sfx_pool.front();
}

vz::AudioPlayer* AudioManager::_get_available_2d_player() const {
  for (auto* p : sfx_pool_2d)
    if (!p->is_playing()) return p;
  return sfx_pool_2d.empty() ? nullptr : sfx_pool_2d.front();
}

void AudioManager::play_sfx(const std::string& sfx_name, const glm::vec3& position) {
  Clip clip = _get_sfx(sfx_name);
  if (!clip) return;
  vz::AudioPlayer3D* p = _get_available_3d_player();
  if (!p) return;
  p->stream = clip;
  p->set_global_position(position);
  p->volume_db = volume_db(sfx_volume);
  p->play();
}

void AudioManager::play_sfx_2d(const std::string& sfx_name, float volume_mult) {
  Clip clip = _get_sfx(sfx_name);
  if (!clip) return;
  vz::AudioPlayer* p = _get_available_2d_player();
  if (!p) return;
  p->stream = clip;
  // The multiplier scales the linear volume before conversion: 0.5 * 0.5 = 0.25, about -12 dB. A
  // product of 0 mutes.
  p->volume_db = volume_db(sfx_volume * volume_mult);
  p->play();
}

// Interface sounds share one player, so a new one takes over from the last. The effect volume is
// not applied here.
void AudioManager::play_ui_sound(const std::string& sfx_name) {
  Clip clip = _get_sfx(sfx_name);
  if (!clip || !ui_player) return;
  ui_player->stream = clip;
  ui_player->play();
}

void AudioManager::_tween_music_gain(float to_db, double duration, std::function<void()> done) {
  // Ending the old tween first keeps two animations from writing the same gain, and drops its
  // pending callback.
  if (_music_tween) _music_tween->kill();
  _music_tween.reset();
  const float from = music_player->volume_db;
  if (!std::isfinite(to_db)) {
    // Fading into a mute is the mute itself.
    music_player->volume_db = to_db;
    if (done) done();
    return;
  }
  // Written as a negation so that a NaN duration also counts as immediate.
  if (!(duration > 0.0)) {
    if (std::isfinite(from)) music_player->volume_db = to_db;  // a muted player stays muted
    if (done) done();
    return;
  }
  _music_tween = create_tween();
  if (std::isfinite(from)) {
    vz::AudioPlayer* player = music_player;
    _music_tween->tween_method<float>([player](float db) { player->volume_db = db; }, from, to_db, duration);
  } else {
    // A muted player stays muted through the fade; only the timing remains.
    _music_tween->tween_interval(duration);
  }
  if (done) _music_tween->tween_callback(std::move(done));
}

void AudioManager::play_music(const std::string& track_name, double fade_duration) {
  if (track_name == current_music_track) return;
  auto it = music_tracks.find(track_name);
  if (it == music_tracks.end()) {
    if (get_tree()) get_tree()->os().push_warning("Music track not found: " + track_name);
    return;
  }
  // Raised only after the lookup succeeds, so an unknown name does not cancel a change already
  // under way.
  const uint64_t generation = ++_music_generation;
  Clip clip = it->second;
  auto start = [this, generation, clip, track_name, fade_duration] {
    if (generation != _music_generation) return;  // a newer change took over
    // Read at the switch rather than at the request, so a volume set during the fade-out counts.
    // At 0.7 the fade-in climbs from -40 dB to about -3.1 dB.
    const float target = volume_db(music_volume);
    music_player->stream = clip;
    music_player->volume_db = std::isfinite(target) ? FADE_FLOOR_DB : MUTE;
    // Plays even when muted, so raising the volume later makes the track audible without a
    // restart.
    music_player->play();
    if (std::isfinite(target)) _tween_music_gain(target, fade_duration);
    // Set before the signal, so listeners already see the new name.
    current_music_track = track_name;
    music_changed.emit(track_name);
  };
  if (music_player->is_playing()) {
    // Fade-out and fade-in each take the full duration: a switch with 1.0 lasts about two seconds.
    _tween_music_gain(FADE_FLOOR_DB, fade_duration, start);
  } else {
    start();
  }
}

void AudioManager::stop_music(double fade_duration) {
  if (!music_player || !music_player->is_playing()) return;
  const uint64_t generation = ++_music_generation;
  vz::AudioPlayer* player = music_player;
  _tween_music_gain(FADE_FLOOR_DB, fade_duration, [this, generation, player] {
    if (generation == _music_generation) player->stop();
  });
  // Cleared at once, not after the fade, so asking for the same track during the fade-out counts
  // as a new request. That request raises the generation, and the stop above then does nothing.
  current_music_track.clear();
}

// NaN is refused because clamping would let it through; infinities clamp to the ends. The clamped
// value is what gets stored, and without a settings node it still applies in memory.
void AudioManager::set_music_volume(double volume) {
  if (std::isnan(volume)) return;
  music_volume = std::clamp(volume, 0.0, 1.0);
  if (music_player) music_player->volume_db = volume_db(music_volume);
  if (SettingsSource* s = _settings()) s->set_setting("music_volume", music_volume);
}

void AudioManager::set_sfx_volume(double volume) {
  if (std::isnan(volume)) return;
  sfx_volume = std::clamp(volume, 0.0, 1.0);
  if (SettingsSource* s = _settings()) s->set_setting("sfx_volume", sfx_volume);
}

void AudioManager::play_weapon_fire(const std::string& weapon_type, const glm::vec3& position) {
  play_sfx(weapon_type + "_fire", position);
}

void AudioManager::play_explosion(const std::string& explosion_type, const glm::vec3& position) {
  play_sfx(explosion_type + "_explode", position);
}

void AudioManager::play_ship_destroyed(const glm::vec3& position) { play_sfx("ship_explode", position); }

void AudioManager::play_pickup(const glm::vec3& position) { play_sfx("prize_collect", position); }

AudioManager::Clip AudioManager::_create_menu_music() {
  return build_track(8.0, true, [](double t) {
    double m = 0.5 + 0.5 * std::sin(0.1 * t);
    double s = 0.5 + 0.5 * std::sin(0.3 * t);
    // The amplitudes add up to at most 0.38, and the final factors bring that to about 0.17 at the
    // peak.
    double v = 0.15 * sine(65.41, t) + 0.10 * sine(98.0, t) + 0.08 * m * sine(130.81, t) +
               s * (0.03 * sine(523.25, t) + 0.02 * sine(659.25, t));
    return v * (0.8 + 0.1 * std::sin(0.05 * t)) * 0.5;
  });
}

AudioManager::Clip AudioManager::_create_battle_music() {
  return build_track(8.0, true, [](double t) {
    // b runs from 0 to 1 every half second and c every two seconds. Eight seconds hold 16 and 4
    // whole cycles, so both envelopes restart exactly where the clip loops.
    double b = frac(2.0 * t), c = frac(0.5 * t);
    double kick = 0.3 * std::exp(-20.0 * b) * sine(60.0, t);
    double bass = 0.15 * ProceduralAudio::square_wave(82.41, t) * (b < 0.5 ? 1.0 : 0.5);
    double chord = (0.10 * sine(164.81, t) + 0.08 * sine(196.0, t) + 0.08 * sine(246.94, t)) * std::exp(-3.0 * c);
    double tension = 0.05 * sine(329.63, t) + 0.03 * sine(493.88, t);
    return (kick + bass + chord + tension) * 0.6;
  });
}

AudioManager::Clip AudioManager::_create_victory_music() {
  static constexpr Note notes[] = {{523.25, 0.0, 0.3}, {659.25, 0.15, 0.3}, {783.99, 0.3, 0.3}, {1046.5, 0.5, 1.5}};
  return build_track(3.0, false, [](double t) {
    double v = 0.0;
    for (const Note& n : notes) {
      // u is the time since the note began, and notes may overlap: at t = 0.2 the first two sound
      // together.
      double u = t - n.start;
      if (u < 0.0 || u >= n.length) continue;
      double g = u <= 0.8 * n.length ? 1.0 : std::exp(-2.0 * u);
      v += 0.15 * g * sine(n.frequency, t) + 0.08 * g * ProceduralAudio::triangle_wave(2.0 * n.frequency, t);
    }
    if (t > 0.7) {
      // The closing chord rises from zero over a third of a second, reaching full ramp near t =
      // 1.03, while a slow decay already runs.
      double w = std::min(3.0 * (t - 0.7), 1.0) * std::exp(-0.5 * (t - 0.7));
      v += (0.10 * sine(523.25, t) + 0.08 * sine(659.25, t) + 0.08 * sine(783.99, t)) * w;
    }
    return v * 0.7;
  });
}

AudioManager::Clip AudioManager::_create_defeat_music() {
  static constexpr Note notes[] = {{329.63, 0.0, 0.8}, {293.66, 0.4, 0.8}, {261.63, 0.8, 1.2}, {196.0, 1.2, 1.0}};
  return build_track(2.5, false, [](double t) {
    double v = 0.0;
    for (const Note& n : notes) {
      double u = t - n.start;
      if (u < 0.0 || u >= n.length) continue;
      // Each note decays from its own start; the first is down to about 0.30 when it ends at 0.8
      // s.
      double g = std::exp(-1.5 * u);
      v += 0.12 * g * sine(n.frequency, t) + 0.08 * g * ProceduralAudio::triangle_wave(n.frequency / 2.0, t);
    }
    if (t > 0.3) {
      // The low chord enters from zero and completes its ramp at t = 0.8, under the falling notes.
      double w = std::min(2.0 * (t - 0.3), 1.0) * std::exp(-0.3 * (t - 0.3));
      v += (0.10 * sine(130.81, t) + 0.06 * sine(155.56, t)) * w;
    }
    return v * 0.6;
  });
}

}  // namespace game
