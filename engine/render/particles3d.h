#pragma once
#include <memory>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vz {

// CPU particle emitter description; the client simulates and draws it.
class Particles3D : public Node3D {
 public:
  explicit Particles3D(std::string name = "Particles") : Node3D(std::move(name)) {
    set_data_only();
    set_draw_kind(DrawKind::PARTICLES);
  }
  int amount = 16;
  double lifetime = 1.0;
  bool one_shot = false;
  bool emitting = true;
  float explosiveness = 0.0f;  // 1: all at once
  bool local_coords = false;
  glm::vec3 direction{0.0f, 1.0f, 0.0f};
  float spread = 45.0f;  // degrees
  float initial_velocity_min = 1.0f;
  float initial_velocity_max = 1.0f;
  glm::vec3 gravity{0.0f};
  float damping = 0.0f;
  float scale_min = 1.0f;
  float scale_max = 1.0f;
  glm::vec3 emission_box{0.0f};  // half extents of the emission volume
  float emission_sphere_radius = 0.0f;
  float amount_ratio = 1.0f;  // share of `amount` emitted each cycle (0 to 1)
  // Colour over life: (offset 0..1, colour) stops.
  std::vector<std::pair<float, glm::vec4>> color_ramp{{0.0f, glm::vec4(1.0f)}, {1.0f, glm::vec4(1.0f)}};
  std::shared_ptr<Mesh> mesh;  // defaults to a small quad
  std::shared_ptr<Material> material;
  // Bumped by restart(); the simulator starts a new burst when it changes.
  int restart_count = 0;
  void restart() {
    emitting = true;
    ++restart_count;
  }
};

}  // namespace vz
