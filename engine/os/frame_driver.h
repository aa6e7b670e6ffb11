#pragma once
// What runs the tree in real time: the headless loop paces frames with the
// clock; the client's window driver polls events and renders.
#include <memory>

namespace vz {

class SceneTree;

class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // False when the driver cannot run (no display, for one).
  virtual bool open(SceneTree& tree) = 0;
  // Polls platform events before the frame.
  virtual void begin_frame(SceneTree& tree) = 0;
  // Presents the frame; waits as the driver paces.
  virtual void end_frame(SceneTree& tree) = 0;
};

// Paces frames at `fps` with the monotonic clock and draws nothing.
std::unique_ptr<FrameDriver> make_headless_driver(double fps = 60.0);

// Runs frames until the tree asks to quit; returns its exit code. In a web
// page it hands the loop to the browser and does not return.
int run_main_loop(SceneTree& tree, FrameDriver& driver);

#ifdef __EMSCRIPTEN__
// Web: milliseconds a frame spends in the game (step and draw), and between
// two frames, each averaged over the last second or so; frames run so far.
struct WebFrameStats {
  double mean_ms = 0.0;
  double interval_ms = 0.0;
  unsigned long long frames = 0;
};
WebFrameStats web_frame_stats();
#endif

}  // namespace vz
