#pragma once
// A full-screen red tint that follows a severity on the alert scale (0 NONE
// to 4 FAILURE): clear when all is well, a steady faint red at WARNING, a
// pulse at CRITICAL and a deeper, faster one at FAILURE, and a short flash
// on a hit. It takes no mouse input, so controls under it stay usable.
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"

namespace game {

class DamageOverlay : public vz::ColorRect {
 public:
  explicit DamageOverlay(std::string name = "DamageOverlay");

  float pulse_speed = 2.0f;
  float max_alpha = 0.4f;
  vz::Color base_color{1.0f, 0.0f, 0.0f, 0.0f};

  void set_severity(int severity);
  int get_severity() const { return severity_; }
  void flash_damage();
  float get_current_alpha() const { return color.a; }

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  int severity_ = 0;
  float pulse_clock_ = 0.0f;
};

}  // namespace game
