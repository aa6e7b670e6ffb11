#pragma once
// A value between min and max, snapped to `step` (0: continuous).
#include "engine/ui/control.h"

namespace vz {

class Range : public Control {
 public:
  explicit Range(std::string name) : Control(std::move(name)) {}
  double min_value = 0.0;
  double max_value = 100.0;
  double step = 1.0;
  double get_value() const { return value_; }
  // Clamps and snaps; emits value_changed when the value changes.
  void set_value(double v);
  void set_value_no_signal(double v);
  double get_as_ratio() const;
  void set_as_ratio(double r);
  Signal<double> value_changed;

 protected:
  double sanitize(double v) const;
  double value_ = 0.0;
};

}  // namespace vz
