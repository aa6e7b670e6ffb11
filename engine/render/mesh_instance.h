#pragma once
// 3D nodes the renderer draws hold data only: the headless build runs the same
// trees without a renderer.
#include <memory>

#include "engine/core/node3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vz {

class MeshInstance : public Node3D {
 public:
  explicit MeshInstance(std::string name = "MeshInstance") : Node3D(std::move(name)) {
    set_data_only();
    set_draw_kind(DrawKind::MESH);
  }
  MeshInstance(std::string name, std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
      : Node3D(std::move(name)), mesh(std::move(m)), material(std::move(mat)) {
    set_data_only();
    set_draw_kind(DrawKind::MESH);
  }
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  bool cast_shadow = true;
  // Far scenery behind everything else in the view (sky, distant planets).
  // The renderer draws it first and, while the view and the scenery hold
  // still, keeps its picture from frame to frame instead of drawing it
  // again. Omni lights do not reach it.
  bool backdrop = false;
};

}  // namespace vz
