#pragma once
// An off-screen 3D view: the renderer draws the subtree below it (with its
// own Camera3D, lights and environment) into a texture of `size` pixels, and
// leaves the subtree out of the main view. A SubViewportContainer shows it.
#include <glm/glm.hpp>

#include "engine/core/node.h"

namespace vz {

class SubViewport : public Node {
 public:
  explicit SubViewport(std::string name = "SubViewport") : Node(std::move(name)) {
    mark_ui();
    set_draw_kind(DrawKind::SUB_VIEWPORT);
  }
  glm::ivec2 size{256, 256};
  bool transparent_bg = false;
  enum class UpdateMode { DISABLED, ONCE, ALWAYS } render_target_update_mode = UpdateMode::ALWAYS;
};

}  // namespace vz
