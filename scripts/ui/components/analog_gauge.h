#pragma once
// A round dial for any value between a minimum and a maximum with a warning
// and a critical threshold (by default a temperature in percent): eleven
// plain marks, a green, amber and red band, a needle that trails the value
// and a read-out coloured by zone. A span of zero or less counts as a tiny
// positive one, so the needle sits at an end instead of dividing by zero.
#include <string>

#include "engine/core/signal.h"
#include "scripts/ui/components/dial_instrument.h"

namespace game {

class AnalogGauge : public DialInstrument {
 public:
  static constexpr double NEEDLE_SMOOTHING = 0.15;
  static constexpr float MIN_SPAN = 1e-6f;

  AnalogGauge(std::string name = "AnalogGauge");

  // Exported settings; change them through the setters once in the tree.
  float min_value = 0.0f;
  float max_value = 100.0f;
  float warning_threshold = 70.0f;
  float critical_threshold = 90.0f;
  std::string unit_label = "%";

  float current_value = 0.0f;

  vz::Signal<float> value_changed;
  vz::Signal<> warning_threshold_reached;
  vz::Signal<> critical_threshold_reached;

  void set_value(float value, bool animate = true);
  float get_value() const { return current_value; }
  float get_display_value() const { return display_value_; }
  void set_label(const std::string& text);
  void set_unit(const std::string& unit);
  void set_range(float min, float max);
  void set_thresholds(float warning, float critical);

 protected:
  void _ready() override;
  float fraction_of(float value) const override;
  std::string readout_for(float value) const override;
  vz::Color readout_color_for(float value) const override;
  vz::Color needle_color() const override { return {0.9f, 0.15f, 0.1f, 1.0f}; }
  vz::Color needle_line_color() const override { return {0.7f, 0.1f, 0.05f, 1.0f}; }

 private:
  static Look gauge_look();
  void rebuild_scale();
};

}  // namespace game
