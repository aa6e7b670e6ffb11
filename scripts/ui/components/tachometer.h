#pragma once
// The engine revolution counter: a dial marked in thousands of rpm with a
// green, amber and red band, a needle that turns red in the redline and a
// digital read-out coloured by zone. The console feeds it the ship's rpm
// every frame through set_rpm; each call restarts a short needle
// transition from where the needle stands, so the needle trails smoothly.
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "scripts/ui/components/dial_instrument.h"

namespace game {

class Tachometer : public DialInstrument {
 public:
  static constexpr double NEEDLE_SMOOTHING = 0.1;
  static constexpr float GREEN_END = 0.7f;  // of max_rpm, whatever the redline

  Tachometer(std::string name = "Tachometer");

  // Exported settings; change them through the setters once in the tree.
  float max_rpm = 10000.0f;
  float redline_rpm = 8500.0f;
  float idle_rpm = 800.0f;

  float current_rpm = 0.0f;
  bool in_redline = false;
  std::vector<float> major_markers{0, 2, 4, 6, 8, 10};  // thousands
  float minor_interval = 1.0f;                         // thousands

  vz::Signal<float> rpm_changed;
  vz::Signal<> redline_warning;
  vz::Signal<> redline_exceeded;

  void set_rpm(float rpm, bool animate = true);
  float get_rpm() const { return current_rpm; }
  float get_display_rpm() const { return display_value_; }
  bool is_above_redline() const { return in_redline; }
  float get_rpm_percentage() const { return current_rpm / max_rpm * 100.0f; }
  // Below 1 (or not a number) counts as 1, so no scale divides by zero.
  void set_max_rpm(float rpm);
  void set_redline(float rpm);
  void set_idle_rpm(float rpm) { idle_rpm = rpm; }
  void simulate_engine_start(float duration = 3.0f);
  void simulate_engine_shutdown(float duration = 2.0f);
  bool is_sweeping() const { return sweep_duration_ > 0.0f; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  float fraction_of(float value) const override;
  std::string readout_for(float value) const override;
  vz::Color readout_color_for(float value) const override;
  vz::Color needle_color() const override;
  vz::Color needle_line_color() const override;

 private:
  void rebuild_scale();
  void start_sweep(float from, float to, float duration);

  float sweep_from_ = 0.0f, sweep_to_ = 0.0f, sweep_duration_ = 0.0f, sweep_elapsed_ = 0.0f;
};

}  // namespace game
