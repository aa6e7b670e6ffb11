#pragma once
// The global service through which the game makes sound: effects by name
// (positional, flat, interface) from a fixed vocabulary, and four music
// tracks reached by fades. Every clip is synthesised once at start; a name
// outside the vocabulary plays nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "scripts/services/sound_player.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/services/volume_settings.h"

namespace vz {
class AudioPlayer;
class AudioPlayer3D;
class AudioStream;
class Tween;
}  // namespace vz

namespace game {

class SettingsSource;

class AudioManager : public vz::Node, public SoundPlayer, public UiSounds, public VolumeSettings {
 public:
  static constexpr const char* SERVICE_NAME = "AudioManager";
  static constexpr const char* BUS_MASTER = "Master";
  static constexpr const char* BUS_MUSIC = "Music";
  static constexpr const char* BUS_SFX = "SFX";
  static constexpr const char* BUS_UI = "UI";
  static constexpr int SFX_POOL_SIZE = 16;
  static constexpr int SFX_POOL_2D_SIZE = 8;
  // Gain at the start of a fade-in and the end of a fade-out.
  static constexpr float FADE_FLOOR_DB = -40.0f;
  // Positional effects are heard this far from the listener.
  static constexpr float SFX_MAX_DISTANCE = 2000.0f;

  using Clip = std::shared_ptr<vz::AudioStream>;

  AudioManager();

  void play_sfx(const std::string& sfx_name, const glm::vec3& position = glm::vec3(0.0f)) override;
  void play_sfx_2d(const std::string& sfx_name, float volume_mult = 1.0f) override;
  void play_ui_sound(const std::string& sfx_name) override;
  void play_music(const std::string& track_name, double fade_duration = 1.0) override;
  void stop_music(double fade_duration = 1.0);
  void set_music_volume(double volume) override;
  void set_sfx_volume(double volume) override;
  void play_weapon_fire(const std::string& weapon_type, const glm::vec3& position);
  void play_explosion(const std::string& explosion_type, const glm::vec3& position);
  void play_ship_destroyed(const glm::vec3& position);
  void play_pickup(const glm::vec3& position);

  vz::Signal<std::string> music_changed;

  // Players, caches and state, as built at start.
  vz::AudioPlayer* music_player = nullptr;
  vz::AudioPlayer* ambient_player = nullptr;
  vz::AudioPlayer* ui_player = nullptr;
  std::vector<vz::AudioPlayer3D*> sfx_pool;
  std::vector<vz::AudioPlayer*> sfx_pool_2d;
  std::map<std::string, Clip> sfx_cache;
  std::map<std::string, Clip> music_tracks;
  std::string current_music_track;
  double music_volume = 0.7;
  double sfx_volume = 1.0;

  // The tracks, built from the same primitives and clip format as the effects.
  static Clip _create_menu_music();
  static Clip _create_battle_music();
  static Clip _create_victory_music();
  static Clip _create_defeat_music();

  Clip _get_sfx(const std::string& sfx_name) const;

  void _ready() override;

 private:
  void _setup_audio_buses() {}
  void _setup_players();
  void _generate_all_sfx();
  void _generate_music_tracks();
  void _apply_stored_volumes(const SettingsSource& settings);
  SettingsSource* _settings() const;
  vz::AudioPlayer3D* _get_available_3d_player() const;
  vz::AudioPlayer* _get_available_2d_player() const;
  // Animates the music player's gain, ending the animation before it; `done`
  // runs when it completes (never after a newer animation replaced it).
  void _tween_music_gain(float to_db, double duration, std::function<void()> done = {});

  std::shared_ptr<vz::Tween> _music_tween;
  // Bumped by every music change, so a fade that ends after a newer change
  // does not act on the newer track.
  uint64_t _music_generation = 0;
};

}  // namespace game
