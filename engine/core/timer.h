#pragma once
#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vz {

// A timer node: counts down while in the tree and emits `timeout`.
class Timer : public Node {
 public:
  explicit Timer(std::string name = "Timer") : Node(std::move(name)) {}
  double wait_time = 1.0;
  bool one_shot = false;
  bool autostart = false;
  // Count in physics ticks instead of frames.
  bool use_physics = false;

  void start(double seconds = -1.0);
  void stop();
  bool is_stopped() const { return !running_; }
  double get_time_left() const { return running_ ? time_left_ : 0.0; }

  Signal<> timeout;

  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  void advance(double delta);
  bool running_ = false;
  double time_left_ = 0.0;
};

}  // namespace vz
