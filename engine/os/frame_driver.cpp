/*
 * Steps the tree once per loop pass with the time measured since the last pass, while the driver's
 * end_frame does the waiting. The loop does not call open; that is left to its caller.
 */
#include "engine/os/frame_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/scene_tree.h"

namespace vz {

namespace {
using Clock = std::chrono::steady_clock;

class HeadlessDriver : public FrameDriver {
 public:
  // Rates below 1 count as 1, so the period is at most one second.
  explicit HeadlessDriver(double fps) : period_(1.0 / std::max(1.0, fps)) {}
  bool open(SceneTree&) override {
    next_ = Clock::now();
    return true;
  }
  void begin_frame(SceneTree&) override {}
  void end_frame(SceneTree&) override {
    // Advancing from the previous target rather than from now keeps sleep overshoot from adding
    // up.
    next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
    auto now = Clock::now();
    if (next_ < now - std::chrono::milliseconds(250)) next_ = now;  // fell far behind: resync
    std::this_thread::sleep_until(next_);
  }

 private:
  double period_;
  Clock::time_point next_;
};
}  // namespace

std::unique_ptr<FrameDriver> make_headless_driver(double fps) { return std::make_unique<HeadlessDriver>(fps); }

int run_main_loop(SceneTree& tree, FrameDriver& driver) {
  auto last = Clock::now();
  while (!tree.is_quit_requested()) {
    driver.begin_frame(tree);
    if (tree.is_quit_requested()) break;
    auto now = Clock::now();
    double delta = std::chrono::duration<double>(now - last).count();
    last = now;
    // After a two-second stall the tree gets 0.25 and the rest is dropped.
    tree.step(std::min(delta, 0.25));
    if (tree.is_quit_requested()) break;
    driver.end_frame(tree);
  }
  return tree.get_exit_code();
}

}  // namespace vz
