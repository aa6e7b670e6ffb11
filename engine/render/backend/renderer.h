#pragma once
// The client's forward renderer: walks the tree each frame and draws the
// current camera's view of the meshes, lights and particles into an HDR
// target, adds the glow, and writes the picture to the window. Sub-viewports
// are drawn into their own textures first.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

namespace vz {

class SceneTree;
class Node;
class SubViewport;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the built-in programs; false (with a platform error) on failure.
  bool init(SceneTree& tree);
  // Draws every sub-viewport, then the main view into the bound window
  // framebuffer of `window_px` pixels, rendering at `render_scale` of it.
  void render(SceneTree& tree, glm::ivec2 window_px, float render_scale);
  // The picture of a sub-viewport drawn this frame (0 if none).
  unsigned int get_viewport_texture(const SubViewport* viewport) const;

  // Frame statistics, for tests and benchmarks.
  struct Stats {
    int draw_calls = 0;
    int instances = 0;       // meshes and particles those calls drew
    long long vertices = 0;  // vertices (or indices) those calls sent
    int meshes_built = 0;
    int particles = 0;
  };
  const Stats& get_stats() const { return stats_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Stats stats_;
};

}  // namespace vz
