#pragma once
// Data only, like every node the renderer draws: the headless build runs the
// same trees without a renderer.
#include "engine/core/node3d.h"

namespace vz {

class Camera3D : public Node3D {
 public:
  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) { set_draw_kind(DrawKind::CAMERA); }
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

}  // namespace vz
