#pragma once
// The HUD's read-outs as pure functions of the values they show: texts into
// a caller's buffer and colours by threshold. Kept apart from the HUD node
// so each threshold and format is checked without a scene.
#include <cstddef>
#include <limits>

#include <glm/glm.hpp>

namespace game::hud {

using Rgb = glm::vec3;

// "m:ss" of the time left (duration minus elapsed, not below 0), or "--:--"
// while the duration is unbounded. Returns the text length.
int format_timer(char* buf, std::size_t size, double duration, double elapsed);

Rgb energy_color(float fraction);
Rgb rpm_color(float fraction);
Rgb health_color(float fraction);
Rgb heat_color(float fraction);
// Speed colour; `msec` is the milliseconds since start, for the blink.
Rgb speed_color(float fraction, float overspeed_ratio, long long msec);
// Speed fraction: speed / max limited to 0 to 1.5 (0 without a maximum).
float speed_fraction(float speed, float max_speed);
float clamp01(float v);

// The name of an atmosphere layer; from 5 up (and below 0) "Unknown".
const char* layer_name(int layer);

// The nearest obstacle: planets, then asteroids, then structures offered in
// that order; a later one replaces the nearest only when strictly nearer.
struct ProximityScan {
  float distance = std::numeric_limits<float>::infinity();
  const char* name = nullptr;
  void consider(float d, const char* what) {
    if (d < distance) {
      distance = d;
      name = what;
    }
  }
};

constexpr float PROXIMITY_WARNING = 100.0f;
constexpr float PROXIMITY_DANGER = 50.0f;

// The alert line: it blinks between the collision warning and the object's
// name while in danger, names the object while near, else is empty.
struct ProximityAlert {
  float flash_timer = 0.0f;
  // Writes the alert text and its tint for this frame; returns its length.
  int update(const ProximityScan& scan, float delta, char* buf, std::size_t size, Rgb& tint);
};

// Whether a line is empty after trimming white space.
bool is_blank(const char* text, std::size_t size);

}  // namespace game::hud
