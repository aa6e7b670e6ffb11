/*
 * Synthesises one clip per alarm level as a sample array and swaps the clips on a single audio
 * player. _ready adopts or makes the player and fills the clip map; set_alarm_level then stops the
 * player, looks up the clip and starts it, and reports the outcome by signal. Level and playing
 * flag are separate state, so a level without a clip is remembered while nothing sounds.
 */
#include "scripts/ui/components/console_alarm_system.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "scripts/audio/procedural_audio.h"

namespace game {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

double sample_time(int i) { return static_cast<double>(i) / ConsoleAlarmSystem::SAMPLE_RATE; }

// 10 ms linear rise, 20 ms linear fall, flat between.
double beep_envelope(double t, double start, double end) {
  // The ramps keep the tone from starting or ending with a click. For a beep of 0.1 s the gain
  // reaches 1 at 0.01 s, starts to fall at 0.08 s and is 0 at the end.
  const double u = t - start;
  const double length = end - start;
  if (u < 0.01) return u / 0.01;
  if (u > length - 0.02) return (length - u) / 0.02;
  return 1.0;
}

std::shared_ptr<vz::AudioStream> looping(const std::vector<float>& samples) {
  return ProceduralAudio::_create_wav(samples, true);
}

}  // namespace

ConsoleAlarmSystem::ConsoleAlarmSystem(std::string name) : vz::Node(std::move(name)) {}
ConsoleAlarmSystem::~ConsoleAlarmSystem() = default;

std::shared_ptr<vz::AudioStream> ConsoleAlarmSystem::generate_warning_clip() {
  // Two seconds of samples: the second beep ends at 0.25 s, and the remaining 1.75 s of zeros are
  // the pause before the loop repeats.
  std::vector<float> out(2 * SAMPLE_RATE);
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = sample_time(i);
    double v = 0.0;
    if (t < 0.1)
      v = std::sin(TWO_PI * WARNING_FREQ * t) * beep_envelope(t, 0.0, 0.1) * 0.5;
    else if (t >= 0.15 && t < 0.25)
      v = std::sin(TWO_PI * WARNING_FREQ * t) * beep_envelope(t, 0.15, 0.25) * 0.5;
    out[i] = static_cast<float>(v);
  }
  return looping(out);
}

std::shared_ptr<vz::AudioStream> ConsoleAlarmSystem::generate_critical_clip() {
  std::vector<float> out(SAMPLE_RATE);
  const double period = 1.0 / 6.0;
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = sample_time(i);
    // Position within the current sixth of a second, from 0 to 1. One second holds six whole
    // periods, so the loop closes on a pulse boundary.
    const double p = std::fmod(t, period) / period;
    double v = 0.0;
    // The gain swells from 0 to its peak over half a period, then cuts to silence. At 1200 Hz that
    // half holds 100 whole cycles, so the wave is near zero at the cut.
    if (p < 0.5) v = std::sin(TWO_PI * CRITICAL_FREQ * t) * std::sin(p * std::numbers::pi) * 0.6;
    out[i] = static_cast<float>(v);
  }
  return looping(out);
}

std::shared_ptr<vz::AudioStream> ConsoleAlarmSystem::generate_failure_clip() {
  std::vector<float> out(SAMPLE_RATE);
  const double span = FAILURE_FREQ_HIGH - FAILURE_FREQ_LOW;
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = sample_time(i);
    const double q = std::fmod(t, 0.5) / 0.5;
    // A triangle sweep, twice per clip: q = 0.25 and q = 0.75 both give 600 Hz, and q = 0.5 gives
    // 800.
    const double f = q < 0.5 ? FAILURE_FREQ_LOW + span * 2.0 * q : FAILURE_FREQ_HIGH - span * 2.0 * (q - 0.5);
    // The three weights add up to 0.9, so the sum stays within full scale.
    const double v =
        0.6 * std::sin(TWO_PI * f * t) + 0.2 * std::sin(TWO_PI * 2.0 * f * t) + 0.1 * std::sin(TWO_PI * 3.0 * f * t);
    out[i] = static_cast<float>(v);
  }
  return looping(out);
}

void ConsoleAlarmSystem::_ready() {
  for (vz::Node* child : get_children()) {
    if (auto* p = dynamic_cast<vz::AudioPlayer*>(child)) {
      player_ = p;
      break;
    }
  }
  if (!player_) player_ = add_child(std::make_unique<vz::AudioPlayer>("AlarmPlayer"));
  clips_[1] = generate_warning_clip();
  clips_[2] = generate_critical_clip();
  clips_[3] = generate_failure_clip();
}

std::shared_ptr<vz::AudioStream> ConsoleAlarmSystem::get_clip(int level) const {
  auto it = clips_.find(level);
  return it == clips_.end() ? nullptr : it->second;
}

void ConsoleAlarmSystem::set_alarm_level(int level) {
  // Asking for the current level again lets its clip run on instead of restarting it.
  if (level == level_) return;
  level_ = level;
  if (player_) player_->stop();
  playing_ = false;
  auto clip = level > 0 ? get_clip(level) : nullptr;
  if (clip && player_) {
    player_->stream = clip;
    player_->play();
    playing_ = true;
    alarm_started.emit(level);
  } else {
    alarm_stopped.emit();
  }
}

// Emits alarm_stopped even at level 0, where set_alarm_level(0) would return early. Clearing the
// level lets the same alarm be started again.
void ConsoleAlarmSystem::stop_alarm() {
  if (player_) player_->stop();
  playing_ = false;
  level_ = 0;
  alarm_stopped.emit();
}

}  // namespace game
