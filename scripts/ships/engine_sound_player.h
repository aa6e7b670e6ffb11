#pragma once
// What the ship's engine-sound state machine drives: one flat player that
// holds one of the three engine recordings at a time. The ship finds it as
// its child "EngineAudio2D"; tests give it a fake.
namespace game {

class EngineSoundPlayer {
 public:
  enum class Recording { STARTUP, LAUNCH, FLY };
  virtual ~EngineSoundPlayer() = default;
  // Takes the recording (the flight recording loops) and starts it.
  virtual void play_recording(Recording r, float volume_db, float pitch) = 0;
  virtual void set_level(float volume_db, float pitch) = 0;
  virtual void stop_recording() = 0;
  virtual bool is_recording_playing() const = 0;
  virtual bool has_recording(Recording r) const = 0;
  // Plays the recording once on a flat player of its own (bus "Master",
  // 0 dB) that frees itself at the end; false, and nothing plays, when the
  // recording is absent.
  virtual bool play_once(Recording r) = 0;
};

}  // namespace game
