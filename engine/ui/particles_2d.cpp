/*
 * Simulates and draws a small spray of particles. Each _process step moves the live ones, drops
 * the expired, then spends accumulated spawn credit on new ones, so places freed in a frame can be
 * refilled in that same frame.
 */
#include "engine/ui/particles_2d.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas.h"

namespace vz {

void Particles2D::spawn() {
  SceneTree* tree = get_tree();
  if (!tree) return;
  Random& r = tree->random();
  const glm::vec2 sz = get_rect_size();
  Particle p;
  p.position = {static_cast<float>(r.randf()) * sz.x, static_cast<float>(r.randf()) * sz.y};
  // Only the angle of direction matters, not its length; the defaults (0, -1) and 180 degrees give
  // angles from -180 to 0.
  const float base = std::atan2(direction.y, direction.x);
  const float half = glm::radians(spread_degrees) * 0.5f;
  const float a = base + static_cast<float>(r.randf_range(-half, half));
  const float v = static_cast<float>(r.randf_range(velocity_min, velocity_max));
  p.velocity = v * glm::vec2(std::cos(a), std::sin(a));
  particles_.push_back(p);
}

void Particles2D::_process(double delta) {
  const float dt = static_cast<float>(delta);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  const float life = std::max(0.01f, lifetime);
  std::erase_if(particles_, [life](const Particle& p) { return p.age >= life; });
  const int cap = std::max(0, amount);
  if (!emitting || cap == 0) {
    spawn_credit_ = 0.0f;
  } else {
    // `amount` particles per lifetime keeps that many alive.
    spawn_credit_ += dt * static_cast<float>(cap) / life;
    // With 8 particles over 0.6 s, a frame of 0.06 s earns 0.8 credit: the first spawns none, the
    // second reaches 1.6, spawns one and keeps 0.6.
    while (spawn_credit_ >= 1.0f && static_cast<int>(particles_.size()) < cap) {
      spawn_credit_ -= 1.0f;
      spawn();
    }
    // While the emitter is full, at most one birth is saved up, which prevents a later burst.
    spawn_credit_ = std::min(spawn_credit_, 1.0f);
  }
  if (!particles_.empty() || emitting) queue_redraw();
}

void Particles2D::_draw(Canvas& canvas) {
  const float life = std::max(0.01f, lifetime);
  for (const Particle& p : particles_) {
    Color c = color;
    c.a *= 1.0f - p.age / life;
    canvas.draw_line(p.position, p.position - p.velocity * 0.03f, c, streak_width);
  }
}

}  // namespace vz
