#pragma once
// The cockpit's alarm sounder: three looping tones made from arithmetic when
// it enters the tree, one per alarm level (1 warning double beep, 2 critical
// pulses, 3 failure klaxon), played one at a time on a flat player until the
// level changes or the alarm is stopped. Level 0, and any level without a
// clip, is silence. A change always stops the old clip before the new one.
#include <map>
#include <memory>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vz {
class AudioPlayer;
class AudioStream;
}  // namespace vz

namespace game {

class ConsoleAlarmSystem : public vz::Node {
 public:
  static constexpr int SAMPLE_RATE = 44100;
  static constexpr double WARNING_FREQ = 880.0;
  static constexpr double CRITICAL_FREQ = 1200.0;
  static constexpr double FAILURE_FREQ_LOW = 400.0;
  static constexpr double FAILURE_FREQ_HIGH = 800.0;

  explicit ConsoleAlarmSystem(std::string name = "ConsoleAlarmSystem");
  ~ConsoleAlarmSystem() override;

  void set_alarm_level(int level);
  void stop_alarm();
  int get_alarm_level() const { return level_; }
  bool is_alarm_playing() const { return playing_; }
  // The clip of a level (1 to 3), null before entering the tree or for others.
  std::shared_ptr<vz::AudioStream> get_clip(int level) const;
  vz::AudioPlayer* get_player() const { return player_.get(); }

  // The three tones, each a looping 16-bit mono clip.
  static std::shared_ptr<vz::AudioStream> generate_warning_clip();
  static std::shared_ptr<vz::AudioStream> generate_critical_clip();
  static std::shared_ptr<vz::AudioStream> generate_failure_clip();

  vz::Signal<int> alarm_started;
  vz::Signal<> alarm_stopped;

 protected:
  void _ready() override;

 private:
  int level_ = 0;
  bool playing_ = false;
  std::map<int, std::shared_ptr<vz::AudioStream>> clips_;
  vz::NodeRef<vz::AudioPlayer> player_;
};

}  // namespace game
