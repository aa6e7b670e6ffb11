/*
 * Counts down by the frame or the physics delta, as use_physics selects, and emits when the time
 * runs out.
 */
#include "engine/core/timer.h"

namespace vz {

void Timer::start(double seconds) {
  if (seconds > 0.0) wait_time = seconds;
  time_left_ = wait_time;
  running_ = true;
}

void Timer::stop() { running_ = false; }

void Timer::_ready() {
  if (autostart) start();
}

void Timer::_process(double delta) {
  if (!use_physics) advance(delta);
}

void Timer::_physics_process(double delta) {
  if (use_physics) advance(delta);
}

void Timer::advance(double delta) {
  if (!running_) return;
  time_left_ -= delta;
  if (time_left_ > 1e-9) return;
  if (one_shot) {
    running_ = false;
    time_left_ = 0.0;
  } else {
    // Adding keeps the overshoot: with wait_time 1.0 and -0.2 left, the next round lasts 0.8.
    time_left_ += wait_time;
    if (time_left_ <= 0.0) time_left_ = wait_time;
  }
  timeout.emit();
}

}  // namespace vz
