#include "scripts/ui/components/tachometer.h"

#include <algorithm>
#include <cmath>

#include "scripts/ui/components/metal_panel_style.h"

namespace game {

namespace {
constexpr vz::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr vz::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
constexpr vz::Color MINOR{0.6f, 0.6f, 0.6f, 1.0f};
constexpr vz::Color MINOR_RED{0.8f, 0.2f, 0.2f, 1.0f};

float sane_max(float rpm) { return rpm >= 1.0f ? rpm : 1.0f; }
}  // namespace

Tachometer::Tachometer(std::string name) : DialInstrument(std::move(name), Look{}) { gauge_label = "RPM"; }

void Tachometer::_ready() {
  max_rpm = sane_max(max_rpm);
  rebuild_scale();
  DialInstrument::_ready();
}

float Tachometer::fraction_of(float value) const { return value / sane_max(max_rpm); }

void Tachometer::set_rpm(float rpm, bool animate) {
  const float previous = current_rpm;
  current_rpm = rpm > 0.0f ? std::min(rpm, max_rpm) : 0.0f;  // NaN reads as 0
  const bool was_in_redline = in_redline;
  in_redline = current_rpm >= redline_rpm;
  if (in_redline && !was_in_redline)
    redline_warning.emit();
  else if (current_rpm >= max_rpm && previous < max_rpm)
    redline_exceeded.emit();
  show_value(current_rpm, animate, NEEDLE_SMOOTHING);
  rpm_changed.emit(current_rpm);
}

void Tachometer::set_max_rpm(float rpm) {
  max_rpm = sane_max(rpm);
  major_markers.clear();
  const int top = 2 * static_cast<int>(std::min(max_rpm, 2.0e9f) / 2000.0f);
  for (int k = 0; k <= top; k += 2) major_markers.push_back(static_cast<float>(k));
  rebuild_scale();
  refresh_needle();
}

void Tachometer::set_redline(float rpm) {
  redline_rpm = rpm;
  rebuild_scale();
  queue_redraw();
}

void Tachometer::rebuild_scale() {
  const float r = gauge_radius;
  const float top = sane_max(max_rpm);
  std::vector<Mark> marks;
  for (float k : major_markers) {
    const float rpm = 1000.0f * k;
    const bool red = rpm >= redline_rpm;
    marks.push_back({rpm / top, r - 22.0f, r - 10.0f, 2.5f, red ? RED : WHITE,
                     std::to_string(static_cast<int>(std::lround(k)))});
  }
  const float step = 1000.0f * minor_interval;
  if (step > 0.0f) {
    for (int i = 0;; ++i) {
      const float rpm = step * static_cast<float>(i);
      if (rpm > top) break;
      const float k = rpm / 1000.0f;
      const bool major = std::any_of(major_markers.begin(), major_markers.end(),
                                     [k](float m) { return std::abs(m - k) < 1e-4f; });
      if (major) continue;
      const bool red = rpm >= redline_rpm;
      marks.push_back({rpm / top, r - 18.0f, r - 10.0f, 1.0f, red ? MINOR_RED : MINOR, {}});
    }
  }
  set_marks(std::move(marks));
  const float red_from = redline_rpm / top;
  set_band({{0.0f, GREEN_END, {0.15f, 0.6f, 0.2f, 1.0f}, 32},
            {GREEN_END, red_from, {0.9f, 0.75f, 0.15f, 1.0f}, 16},
            {red_from, 1.0f, {0.9f, 0.15f, 0.1f, 1.0f}, 16}});
}

std::string Tachometer::readout_for(float value) const { return std::to_string(static_cast<long long>(value)); }

vz::Color Tachometer::readout_color_for(float value) const {
  if (value >= redline_rpm) return MetalPanelStyle::led("fault");
  if (value >= 0.85f * redline_rpm) return MetalPanelStyle::led("warning");
  return MetalPanelStyle::led("ready");
}

vz::Color Tachometer::needle_color() const {
  return in_redline ? vz::Color(0.95f, 0.2f, 0.1f, 1.0f) : vz::Color(0.9f, 0.4f, 0.1f, 1.0f);
}

vz::Color Tachometer::needle_line_color() const {
  vz::Color c = needle_color();
  return {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, 1.0f};
}

void Tachometer::simulate_engine_start(float duration) { start_sweep(0.0f, idle_rpm, duration); }

void Tachometer::simulate_engine_shutdown(float duration) { start_sweep(current_rpm, 0.0f, duration); }

void Tachometer::start_sweep(float from, float to, float duration) {
  sweep_from_ = from;
  sweep_to_ = to;
  sweep_elapsed_ = 0.0f;
  sweep_duration_ = duration > 0.0f ? duration : 0.0f;
  if (sweep_duration_ <= 0.0f) set_rpm(to, false);
}

void Tachometer::_process(double delta) {
  if (sweep_duration_ <= 0.0f) return;
  sweep_elapsed_ = std::min(sweep_duration_, sweep_elapsed_ + static_cast<float>(delta));
  const float t = sweep_elapsed_ / sweep_duration_;
  set_rpm(sweep_from_ + (sweep_to_ - sweep_from_) * t, false);
  if (t >= 1.0f) sweep_duration_ = 0.0f;
}

}  // namespace game
