#pragma once
// Per-tree facilities that engine modules hang on the tree (input, the
// platform, the HTTP client, the transport, the renderer's state). Created on
// first use through SceneTree::extension, destroyed with the tree in the
// reverse order of their creation. Modules above core reach the tree through
// them, so core depends on none of those modules.
namespace vz {

class TreeExtension {
 public:
  virtual ~TreeExtension() = default;
  // First thing in a frame.
  virtual void begin_frame() {}
  // Once per frame after begin_frame, before physics.
  virtual void poll() {}
  // After every facility has polled (queued input is handled here).
  virtual void after_poll() {}
  // Once per frame after processing, timers, tweens and deferred calls.
  virtual void frame_end() {}
  // Last thing in a frame.
  virtual void after_frame_end() {}
};

}  // namespace vz
