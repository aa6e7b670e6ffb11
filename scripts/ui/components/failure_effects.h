#pragma once
// Screen trouble driven by a severity on the alert scale (0 NONE to 4
// FAILURE): from WARNING up a spark emitter runs, the parent control
// flickers at random intervals (with a colour shift from CRITICAL up), and a
// "glitch_intensity" value goes to a screen shader's material; a hit flashes
// the parent and bursts extra sparks. It uses the last spark emitter and the
// last timer among its children, and its parent only when that is a
// control; each part it lacks is skipped.
#include <memory>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace vz {
struct Material;
class Particles2D;
class Timer;
class Tween;
}  // namespace vz

namespace game {

class FailureEffects : public vz::Control {
 public:
  static constexpr const char* GLITCH_PARAMETER = "glitch_intensity";
  static constexpr int FLASH_SPARKS = 30;
  static constexpr double FLASH_SPARK_TIME = 0.5;

  explicit FailureEffects(std::string name = "FailureEffects");
  ~FailureEffects() override;

  std::shared_ptr<vz::Material> screen_material;

  void set_severity(int new_severity);
  int get_severity() const { return severity_; }
  void trigger_damage_flash();

  float get_flicker_strength() const { return flicker_strength_; }
  float get_glitch_strength() const { return glitch_strength_; }
  vz::Particles2D* spark_emitter() const { return sparks_.get(); }
  vz::Timer* flicker_timer() const { return timer_.get(); }
  vz::Control* parent_control() const { return parent_.get(); }

  vz::Signal<> flicker_occurred;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _on_flicker();
  void _set_glitch(float value);
  double _random(double from, double to) const;
  vz::Color _rest_tint(const vz::Control& parent);

  int severity_ = 0;
  float flicker_strength_ = 0.0f;
  float glitch_strength_ = 0.0f;
  vz::NodeRef<vz::Particles2D> sparks_;
  vz::NodeRef<vz::Timer> timer_;
  vz::NodeRef<vz::Control> parent_;
  std::shared_ptr<vz::Tween> tint_tween_;
  vz::Color rest_tint_{1.0f};
};

}  // namespace game
