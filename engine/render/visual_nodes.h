#pragma once
// 3D nodes that the renderer draws. They hold data only: the headless build
// runs the same scene trees without a renderer.
#include <memory>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vz {

class MeshInstance : public Node3D {
 public:
  explicit MeshInstance(std::string name = "MeshInstance") : Node3D(std::move(name)) {}
  MeshInstance(std::string name, std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
      : Node3D(std::move(name)), mesh(std::move(m)), material(std::move(mat)) {}
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  bool cast_shadow = true;
};

class Light3D : public Node3D {
 public:
  explicit Light3D(std::string name) : Node3D(std::move(name)) {}
  glm::vec3 color{1.0f};
  float energy = 1.0f;
  bool shadow = false;
};

class OmniLight : public Light3D {
 public:
  explicit OmniLight(std::string name = "OmniLight") : Light3D(std::move(name)) {}
  float range = 10.0f;
  float attenuation = 1.0f;
};

// Shines along its -z axis.
class DirectionalLight : public Light3D {
 public:
  explicit DirectionalLight(std::string name = "DirectionalLight") : Light3D(std::move(name)) {}
};

class Camera3D : public Node3D {
 public:
  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}
  enum class Projection { PERSPECTIVE, ORTHOGONAL } projection = Projection::PERSPECTIVE;
  float fov = 70.0f;    // degrees, vertical
  float size = 100.0f;  // orthogonal height in world units
  float near_plane = 0.5f;
  float far_plane = 20000.0f;
  bool current = false;
  // Set by cameras that shake; the renderer adds it to the view.
  glm::vec3 shake_offset{0.0f};
  void make_current();
};

// CPU particle emitter description; the client simulates and draws it.
class Particles3D : public Node3D {
 public:
  explicit Particles3D(std::string name = "Particles") : Node3D(std::move(name)) {}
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

// The look of the world: background, ambient light and glow.
class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  glm::vec4 background_color{0.0f, 0.0f, 0.02f, 1.0f};
  glm::vec3 ambient_color{0.2f};
  float ambient_energy = 1.0f;
  bool glow_enabled = true;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.1f;
  float glow_threshold = 1.0f;
  bool fog_enabled = false;
  glm::vec3 fog_color{0.0f};
  float fog_density = 0.0f;
};

}  // namespace vz
