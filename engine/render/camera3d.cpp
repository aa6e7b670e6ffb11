/*
 * Makes one camera current by walking the tree from its root and clearing the flag on the others;
 * outside a tree, only its own flag changes.
 */
#include "engine/render/camera3d.h"

#include <functional>

#include "engine/core/scene_tree.h"

namespace vz {

void Camera3D::make_current() {
  // One current camera per tree.
  if (SceneTree* tree = get_tree()) {
    std::function<void(Node*)> walk = [&](Node* n) {
      if (auto* c = dynamic_cast<Camera3D*>(n); c && c != this) c->current = false;
      for (Node* ch : n->get_children()) walk(ch);
    };
    walk(tree->get_root());
  }
  current = true;
}

}  // namespace vz
