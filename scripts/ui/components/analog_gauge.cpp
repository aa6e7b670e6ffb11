/*
 * Maps a bounded value onto the shared dial: the base class owns the needle, the tween and the
 * drawing, while this code supplies geometry, marks, zone band and the text and colour rules. A
 * new value is clamped, checked for an upward threshold crossing and handed to the base, which
 * calls back into fraction_of and the read-out functions for the value it shows. Marks and band
 * are stored lists, so a new range or new thresholds must rebuild them.
 */
#include "scripts/ui/components/analog_gauge.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "scripts/ui/components/metal_panel_style.h"

namespace game {

DialInstrument::Look AnalogGauge::gauge_look() {
  Look l;
  l.face_inset = 4.0f;
  l.centre_below_top = 8.0f;
  l.band_inset = 10.0f;
  l.band_width = 6.0f;
  l.needle_inset = 12.0f;
  l.needle_hub_half = 4.0f;
  l.needle_tip_half = 1.0f;
  l.hub_outer = 6.0f;
  l.hub_inner = 4.0f;
  l.readout_below = 12.0f;
  l.readout_font = 14;
  l.caption_below = 28.0f;
  l.caption_below_bare = 12.0f;
  l.caption_font = 10;
  l.extra = {20.0f, 35.0f};
  l.extra_bare = {20.0f, 15.0f};
  return l;
}

AnalogGauge::AnalogGauge(std::string name) : DialInstrument(std::move(name), gauge_look()) {
  gauge_label = "TEMP";
  gauge_radius = 45.0f;
}

void AnalogGauge::_ready() {
  rebuild_scale();
  DialInstrument::_ready();
}

float AnalogGauge::fraction_of(float value) const {
  const float span = max_value - min_value;
  // Not clamped here: on 0 to 100 a value of 120 gives 1.2, and angle_for_fraction and
  // rebuild_scale each limit it themselves.
  return (value - min_value) / (span > MIN_SPAN ? span : MIN_SPAN);
}

void AnalogGauge::set_value(float value, bool animate) {
  const float previous = current_value;
  // A reversed range holds only its minimum.
  current_value = std::isnan(value) ? min_value : std::max(min_value, std::min(value, max_value));
  // Only a rise across a threshold signals, and critical wins: with 70 and 90, a jump from 50 to
  // 95 emits critical alone, and a fall to 80 emits neither.
  if (previous < critical_threshold && current_value >= critical_threshold)
    critical_threshold_reached.emit();
  else if (previous < warning_threshold && current_value >= warning_threshold)
    warning_threshold_reached.emit();
  show_value(current_value, animate, NEEDLE_SMOOTHING);
  value_changed.emit(current_value);
}

void AnalogGauge::set_label(const std::string& text) {
  gauge_label = text;
  queue_redraw();
}

void AnalogGauge::set_unit(const std::string& unit) {
  unit_label = unit;
  // The read-out text is cached, so a plain redraw would still show the old unit.
  refresh_needle();
}

void AnalogGauge::set_range(float min, float max) {
  min_value = min;
  max_value = max;
  rebuild_scale();
  refresh_needle();
}

void AnalogGauge::set_thresholds(float warning, float critical) {
  warning_threshold = warning;
  critical_threshold = critical;
  rebuild_scale();
  refresh_needle();
}

void AnalogGauge::rebuild_scale() {
  const float r = gauge_radius;
  std::vector<Mark> marks;
  for (int i = 0; i <= 10; ++i) {
    const bool even = i % 2 == 0;
    marks.push_back({static_cast<float>(i) / 10.0f, r - 18.0f, r - 8.0f, even ? 2.0f : 1.0f,
                     even ? vz::Color(1.0f) : vz::Color(0.7f, 0.7f, 0.7f, 1.0f), {}});
  }
  set_marks(std::move(marks));
  auto clamp01 = [](float f) { return f > 0.0f ? std::min(f, 1.0f) : 0.0f; };
  const float warn = clamp01(fraction_of(warning_threshold));
  // Keeps the segments in order: thresholds of 90 and 70 on 0 to 100 both land on 0.9, which
  // leaves an empty amber segment that _draw skips.
  const float crit = std::max(warn, clamp01(fraction_of(critical_threshold)));
  set_band({{0.0f, warn, {0.15f, 0.7f, 0.2f, 1.0f}, 24},
            {warn, crit, {0.9f, 0.75f, 0.15f, 1.0f}, 12},
            {crit, 1.0f, {0.85f, 0.15f, 0.1f, 1.0f}, 12}});
}

std::string AnalogGauge::readout_for(float value) const { return fmt::format("{:.0f}{}", value, unit_label); }

// Judges the shown value, so in an animated change the colour turns as the needle passes a
// threshold.
vz::Color AnalogGauge::readout_color_for(float value) const {
  if (value >= critical_threshold) return MetalPanelStyle::led("fault");
  if (value >= warning_threshold) return MetalPanelStyle::led("warning");
  return MetalPanelStyle::led("ready");
}

}  // namespace game
