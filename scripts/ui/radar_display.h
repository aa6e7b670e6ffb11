#pragma once
// The HUD's circular radar: a dark disc with range rings, a turning sweep,
// one dot for every ship, asteroid, planet, structure and prize within
// RADAR_RANGE of the bound ship in the arena plane, and the own marker in
// the middle. The picture is fixed to the arena, as the top-down camera
// shows it (-z up, +x right): dots sit at their bearing and the marker turns
// with the ship's heading. It walks the groups at every drawing and keeps
// no list of objects between frames; its buffers are reused.
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/ui/control.h"

namespace game {

class RadarDisplay : public vz::Control {
 public:
  static constexpr float RADAR_RANGE = 500.0f;
  static constexpr float SWEEP_SPEED = 2.0f;
  static constexpr float BLIP_SIZE = 4.0f;
  static constexpr float PLAYER_SIZE = 6.0f;
  static constexpr vz::Color COLOR_BACKGROUND{0.0f, 0.05f, 0.0f, 0.85f};
  static constexpr vz::Color COLOR_GRID{0.0f, 0.4f, 0.0f, 0.5f};
  static constexpr vz::Color COLOR_PLAYER{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr vz::Color COLOR_ENEMY{1.0f, 0.2f, 0.2f, 1.0f};
  static constexpr vz::Color COLOR_ALLY{0.2f, 0.6f, 1.0f, 1.0f};
  static constexpr vz::Color COLOR_ASTEROID{0.6f, 0.5f, 0.3f, 0.8f};
  static constexpr vz::Color COLOR_PLANET{0.8f, 0.6f, 0.2f, 0.9f};
  static constexpr vz::Color COLOR_STATION{0.3f, 0.8f, 1.0f, 0.9f};
  static constexpr vz::Color COLOR_PRIZE{0.2f, 1.0f, 0.3f, 0.8f};

  struct Blip {
    glm::vec2 offset{0.0f};  // pixels from the centre, screen y down
    float radius = 0.0f;
    vz::Color color{1.0f};
  };

  explicit RadarDisplay(std::string name = "RadarDisplay");

  void set_local_player(vz::Node3D* player);
  float get_sweep_angle() const { return sweep_angle_; }

  // The dots of this frame for a disc of `radius_px` pixels, in drawing
  // order; empty without a bound ship.
  const std::vector<Blip>& collect_blips(float radius_px);
  // The own marker's tip direction on the screen (unit, y down).
  glm::vec2 marker_direction() const;

 protected:
  void _process(double delta) override;
  void _draw(vz::Canvas& canvas) override;

 private:
  void _ring(vz::Canvas& canvas, glm::vec2 centre, float radius, vz::Color color, float width);

  vz::NodeRef<vz::Node3D> player_;
  float sweep_angle_ = 0.0f;
  std::vector<Blip> blips_;
  std::vector<vz::Node*> group_buf_;
  std::vector<glm::vec2> points_;
};

}  // namespace game
