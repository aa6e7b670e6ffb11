// Frames in the browser: the page's animation frames call us, one tree step
// each, and control goes back to the browser in between (a page must never
// block). The tree and the driver live as long as the page.
#include "engine/os/frame_driver.h"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "engine/core/scene_tree.h"

namespace vz {

namespace {
class PagedDriver : public FrameDriver {
 public:
  bool open(SceneTree&) override { return true; }
  void begin_frame(SceneTree&) override {}
  void end_frame(SceneTree&) override {}
};

struct Loop {
  SceneTree* tree;
  FrameDriver* driver;
  double last_ms;
};

WebFrameStats g_stats;
constexpr double SMOOTHING = 1.0 / 60.0;

void frame(void* arg) {
  auto* loop = static_cast<Loop*>(arg);
  SceneTree& tree = *loop->tree;
  if (!tree.is_quit_requested()) loop->driver->begin_frame(tree);
  if (tree.is_quit_requested()) {
    emscripten_cancel_main_loop();
    return;
  }
  const double now = emscripten_get_now();
  const double delta = (now - loop->last_ms) / 1000.0;
  loop->last_ms = now;
  tree.step(std::clamp(delta, 0.0, 0.25));
  if (!tree.is_quit_requested()) loop->driver->end_frame(tree);
  const double spent = emscripten_get_now() - now;
  if (g_stats.frames++ == 0) {
    g_stats.mean_ms = spent;
    g_stats.interval_ms = delta * 1000.0;
  } else {
    g_stats.mean_ms += (spent - g_stats.mean_ms) * SMOOTHING;
    g_stats.interval_ms += (delta * 1000.0 - g_stats.interval_ms) * SMOOTHING;
  }
}
}  // namespace

WebFrameStats web_frame_stats() { return g_stats; }

std::unique_ptr<FrameDriver> make_headless_driver(double) { return std::make_unique<PagedDriver>(); }

int run_main_loop(SceneTree& tree, FrameDriver& driver) {
  static Loop loop;
  loop = {&tree, &driver, emscripten_get_now()};
  // Does not return: the browser owns the loop from here.
  emscripten_set_main_loop_arg(&frame, &loop, 0, 1);
  return tree.get_exit_code();
}

}  // namespace vz
