#pragma once
// A small 2D particle emitter simulated on the CPU: up to `amount` live
// particles born at random points of the control's rectangle, flying out
// along `direction` within `spread_degrees`, pulled by `gravity`, and
// drawn as short streaks that fade over their lifetime. Stopping the
// emitter lets the live particles finish.
#include <vector>

#include "engine/ui/control.h"

namespace vz {

class Particles2D : public Control {
 public:
  explicit Particles2D(std::string name = "Particles2D") : Control(std::move(name)) {
    mouse_filter = MouseFilter::IGNORE;
  }

  int amount = 8;
  bool emitting = false;
  float lifetime = 0.6f;
  glm::vec2 direction{0.0f, -1.0f};
  float spread_degrees = 180.0f;
  float velocity_min = 80.0f;
  float velocity_max = 240.0f;
  glm::vec2 gravity{0.0f, 400.0f};
  Color color{1.0f, 0.8f, 0.3f, 1.0f};
  float streak_width = 2.0f;

  struct Particle {
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float age = 0.0f;
  };
  const std::vector<Particle>& get_particles() const { return particles_; }

  void _process(double delta) override;
  void _draw(Canvas& canvas) override;

 private:
  void spawn();
  std::vector<Particle> particles_;
  float spawn_credit_ = 0.0f;
};

}  // namespace vz
