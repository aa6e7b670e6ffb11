/*
 * Drives the alpha of a full-screen colour each frame from a stored severity. The lower levels
 * ease towards a fixed alpha, while the two highest compute it from a sine over an accumulated
 * clock, which set_severity restarts along with the pulse speed.
 */
#include "scripts/ui/components/damage_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/tween.h"
#include "engine/ui/color_rect.h"

namespace game {

namespace {

float move_toward(float from, float to, float max_step) {
  if (std::abs(to - from) <= max_step) return to;
  return from + (to > from ? max_step : -max_step);
}

}  // namespace

DamageOverlay::DamageOverlay(std::string name) : vz::ColorRect(std::move(name)) {
  full_rect = true;
  mouse_filter = MouseFilter::IGNORE;
  color = base_color;
}

void DamageOverlay::_enter_tree() { color = base_color; }

void DamageOverlay::set_severity(int severity) {
  severity_ = severity;
  switch (severity) {
    case 0:
    case 1:
    case 2:
      pulse_speed = 2.0f;
      break;
    case 3:
      pulse_speed = 3.0f;
      pulse_clock_ = 0.0f;
      break;
    case 4:
      pulse_speed = 4.0f;
      pulse_clock_ = 0.0f;
      break;
    default:
      break;
  }
}

void DamageOverlay::flash_damage() {
  const float before = color.a;
  color.a = 0.5f;
  create_tween()->tween_field(&color.a, before, 0.2);
}

void DamageOverlay::_process(double delta) {
  const float dt = static_cast<float>(delta);
  switch (severity_) {
    case 0:
    case 1:
      color.a = move_toward(color.a, 0.0f, 3.0f * dt);
      break;
    case 2:
      color.a = move_toward(color.a, 0.1f, 2.0f * dt);
      break;
    case 3:
      pulse_clock_ += dt * pulse_speed;
      // The sine is shifted to 0..1, so alpha swings between 0.15 and 0.35.
      color.a = 0.15f + 0.2f * (std::sin(4.0f * pulse_clock_) + 1.0f) / 2.0f;
      break;
    case 4:
      pulse_clock_ += dt * pulse_speed;
      // With the default max_alpha the swing is 0.25 to 0.65. At speed 4 the phase advances 24
      // radians a second, against 12 at CRITICAL.
      color.a = 0.25f + max_alpha * (std::sin(6.0f * pulse_clock_) + 1.0f) / 2.0f;
      break;
    default:
      break;
  }
}

}  // namespace game
