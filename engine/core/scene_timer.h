#pragma once
#include "engine/core/signal.h"

namespace vz {

// A one-shot timer made by SceneTree::create_timer; the tree keeps it until it
// fires. `co_await timer->timeout` waits for it.
class SceneTimer {
 public:
  explicit SceneTimer(double seconds) : time_left(seconds) {}
  double time_left;
  bool fired = false;
  Signal<> timeout;
};

}  // namespace vz
