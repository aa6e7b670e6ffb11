/*
 * Holds a number to its range and step, and signals real changes only.
 */
#include "engine/ui/range.h"

#include <algorithm>
#include <cmath>

namespace vz {

double Range::sanitize(double v) const {
  if (!std::isfinite(v)) v = min_value;
  // Steps count from min_value, not from zero: min 1 and step 2 turn 4.2 into 5.
  if (step > 0.0) v = min_value + std::round((v - min_value) / step) * step;
  // The upper bound is raised to min_value because std::clamp requires ordered bounds.
  return std::clamp(v, min_value, std::max(min_value, max_value));
}

void Range::set_value(double v) {
  v = sanitize(v);
  if (v == value_) return;
  value_ = v;
  value_changed.emit(v);
  queue_redraw();
}

void Range::set_value_no_signal(double v) { value_ = sanitize(v); }

double Range::get_as_ratio() const {
  double span = max_value - min_value;
  return span > 0.0 ? std::clamp((value_ - min_value) / span, 0.0, 1.0) : 0.0;
}

void Range::set_as_ratio(double r) { set_value(min_value + std::clamp(r, 0.0, 1.0) * (max_value - min_value)); }

}  // namespace vz
