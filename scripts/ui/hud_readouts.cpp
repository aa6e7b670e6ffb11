/*
 * Turns match and ship values into short texts and colours. Formatted text goes into the caller's
 * buffer and its length comes back, while each colour function tests its most urgent band first
 * and falls through to the calm one. Only ProximityAlert keeps state between calls: the timer that
 * paces its blink.
 */
#include "scripts/ui/hud_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace game::hud {

namespace {
// snprintf returns the length the whole text would need, or a negative value on error; the clamp
// turns that into what the buffer holds, so size must be at least 1.
int write(char* buf, std::size_t size, const char* text) {
  int n = std::snprintf(buf, size, "%s", text);
  return std::clamp(n, 0, static_cast<int>(size) - 1);
}
}  // namespace

int format_timer(char* buf, std::size_t size, double duration, double elapsed) {
  if (size == 0) return 0;
  if (!std::isfinite(duration)) return write(buf, size, "--:--");
  double left = duration - (std::isfinite(elapsed) ? elapsed : 0.0);
  // Whole seconds are cut, not rounded, and minutes never roll into hours: 300 minus 65.5 leaves
  // 234.5 and gives "3:54", while 3600 left gives "60:00".
  if (!(left > 0.0)) left = 0.0;
  // A week is far beyond any match; the clamp only keeps the cast defined.
  long long secs = static_cast<long long>(std::min(left, 604800.0));
  int n = std::snprintf(buf, size, "%lld:%02lld", secs / 60, secs % 60);
  return std::clamp(n, 0, static_cast<int>(size) - 1);
}

float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

Rgb energy_color(float f) {
  if (f < 0.25f) return {1.0f, 0.3f, 0.1f};
  if (f < 0.5f) return {1.0f, 0.8f, 0.1f};
  return {0.1f, 0.9f, 0.4f};
}

Rgb rpm_color(float f) {
  if (f > 0.8f) return {1.0f, 0.3f, 0.1f};
  if (f > 0.5f) return {1.0f, 0.8f, 0.1f};
  return {0.2f, 0.8f, 1.0f};
}

Rgb health_color(float f) {
  if (f < 0.25f) return {1.0f, 0.2f, 0.1f};
  if (f < 0.5f) return {1.0f, 0.6f, 0.1f};
  return {0.2f, 0.9f, 0.3f};
}

Rgb heat_color(float f) {
  if (f > 0.7f) return {1.0f, 0.1f, 0.1f};
  if (f > 0.4f) return {1.0f, 0.4f, 0.1f};
  return {1.0f, 0.6f, 0.2f};
}

float speed_fraction(float speed, float max_speed) {
  if (!(max_speed > 0.0f) || !std::isfinite(speed)) return 0.0f;
  return std::clamp(speed / max_speed, 0.0f, 1.5f);
}

Rgb speed_color(float fraction, float overspeed, long long msec) {
  // One blink lasts 400 ms: at 300 the remainder is 1.5 and gives white, at 500 it is 0.5 and
  // gives red.
  if (overspeed > 0.5f) return std::fmod(static_cast<double>(msec) / 200.0, 2.0) > 1.0 ? Rgb{1.0f, 1.0f, 1.0f} : Rgb{1.0f, 0.1f, 0.0f};
  if (overspeed > 0.0f) return {1.0f, 0.3f, 0.1f};
  if (fraction > 0.8f) return {1.0f, 0.8f, 0.1f};
  return {0.2f, 1.0f, 0.4f};
}

const char* layer_name(int layer) {
  static const char* const NAMES[] = {"Space", "Outer Atmo", "Upper Atmo", "Lower Atmo", "Surface"};
  return layer >= 0 && layer < 5 ? NAMES[layer] : "Unknown";
}

int ProximityAlert::update(const ProximityScan& scan, float delta, char* buf, std::size_t size, Rgb& tint) {
  if (scan.name && scan.distance < PROXIMITY_DANGER) {
    flash_timer += delta;
    if (std::fmod(flash_timer, 0.3f) < 0.15f) {
      tint = {1.0f, 0.2f, 0.1f};
      return write(buf, size, "\u26a0 COLLISION \u26a0");
    }
    tint = {1.0f, 0.5f, 0.3f};
    return write(buf, size, scan.name);
  }
  // Outside the danger range the blink starts over, so the next approach begins a new cycle from
  // zero.
  flash_timer = 0.0f;
  if (scan.name && scan.distance < PROXIMITY_WARNING) {
    tint = {1.0f, 0.8f, 0.2f};
    int n = std::snprintf(buf, size, "PROXIMITY: %s", scan.name);
    return std::clamp(n, 0, static_cast<int>(size) - 1);
  }
  if (size) buf[0] = '\0';
  return 0;
}

bool is_blank(const char* text, std::size_t size) {
  // strchr also finds the set's own terminator, so a zero byte counts as blank.
  for (std::size_t i = 0; i < size; ++i)
    if (!std::strchr(" \t\n\r\v\f", text[i])) return false;
  return true;
}

}  // namespace game::hud
