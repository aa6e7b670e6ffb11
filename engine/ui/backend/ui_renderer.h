#pragma once
// Draws the tree's controls with Dear ImGui draw lists over the 3D picture.
// The controls keep all state; this only draws them.
#include <memory>

#include <glm/glm.hpp>

namespace vz {

class SceneTree;
class Renderer;

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Needs a current GL context. Installs the real text measurement in the
  // tree's GUI layer. False when the fonts or the GL objects fail.
  bool init(SceneTree& tree, Renderer* renderer);
  // Draws every visible control into the bound framebuffer.
  void render(SceneTree& tree, glm::ivec2 window_px, double delta);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vz
