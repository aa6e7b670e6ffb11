#pragma once
// The warp-travel effect: a tunnel mesh driven by shader parameters, star
// particles, a warp sound and a tinted full-screen rectangle. Hidden until
// started; it can be started again after a stop.
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"

namespace vz {
class Tween;
struct Material;
}  // namespace vz

namespace game {

class WarpTunnel : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/effects/warp_tunnel";
  static constexpr float FADE_FLOOR_DB = -40.0f;
  WarpTunnel() : vz::Node3D("WarpTunnel") {}

  bool is_active = false;
  double warp_progress = 0.0;
  glm::vec3 target_destination{0.0f};

  void start_warp(const glm::vec3& destination = glm::vec3(0.0f));
  void stop_warp();
  void exit_flash();

  // A shader parameter of the tunnel, 0 without a shader material.
  float get_shader_param(const char* name) const;

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _set_param(const char* name, float v);
  std::shared_ptr<vz::Material> shader_;
  std::shared_ptr<vz::Tween> start_tween_, stop_tween_, screen_tween_;
  float audio_level_db_ = 0.0f;
  unsigned generation_ = 0;
};

}  // namespace game
