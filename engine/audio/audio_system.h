#pragma once
// The tree's audio: the mix buses, the listener, the registered players and
// the backend they sound through (silent until the client installs a device).
// Reached as tree.extension<AudioSystem>().
//
// Buses: "Master", "Music", "SFX" and "UI"; every bus but Master feeds
// Master. A player on a bus that does not exist plays on Master.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene_tree.h"

namespace vz {

class AudioBackend;
class AudioStream;
class AudioVoice;

class AudioSystem : public TreeExtension {
 public:
  explicit AudioSystem(SceneTree& tree);
  ~AudioSystem() override;

  static float linear_to_db(float linear);  // 0 gives -inf
  static float db_to_linear(float db);      // -inf and NaN give 0

  // Buses.
  bool has_bus(const std::string& bus) const;
  std::vector<std::string> get_bus_names() const;
  void set_bus_volume_db(const std::string& bus, float db);
  float get_bus_volume_db(const std::string& bus) const;
  void set_bus_volume_linear(const std::string& bus, float linear);
  float get_bus_volume_linear(const std::string& bus) const;
  void set_bus_mute(const std::string& bus, bool mute);
  bool is_bus_mute(const std::string& bus) const;
  // The bus's gain as heard: its own level times Master's, 0 when either is muted.
  float get_bus_gain(const std::string& bus) const;

  // The listener of positional players (the active camera sets it).
  void set_listener_transform(const glm::mat4& global_transform);
  glm::vec3 get_listener_position() const { return listener_position_; }

  // Replaces the backend; clips that were playing go on in the new one.
  void set_backend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& backend() { return *backend_; }

  // Loads an MP3 file ("res://..." or a path): decoded where the backend can,
  // else a clip without samples that knows its length. Null when the file
  // cannot be read or holds no MPEG audio.
  std::shared_ptr<AudioStream> load_mp3(const std::string& path);

  // Used by the player nodes.
  void _register(AudioVoice* voice);
  void _unregister(AudioVoice* voice);
  void _play(AudioVoice* voice, double from);
  void _stop(AudioVoice* voice);
  double _get_playback_position(const AudioVoice* voice) const;
  std::size_t _voice_count() const { return voices_.size(); }

 private:
  struct Bus {
    std::string name;
    float volume_db = 0.0f;
    bool mute = false;
  };
  const Bus* find_bus(const std::string& name) const;
  Bus* find_bus(const std::string& name);
  void mix(double delta);

  SceneTree& tree_;
  std::vector<Bus> buses_;
  std::vector<AudioVoice*> voices_;
  std::unique_ptr<AudioBackend> backend_;
  glm::vec3 listener_position_{0.0f};
  Connection frame_connection_;
};

}  // namespace vz
