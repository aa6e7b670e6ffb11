#pragma once
// Steps every side's tree (which polls its transports) until `done`, in a
// bounded loop with short real waits for the sockets. Each step advances game
// time by `frame` seconds. A side is anything with a `tree` member.
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

template <class... S>
bool pump(const std::function<bool()>& done, double frame, S&... sides) {
  for (int i = 0; i < 3000; ++i) {
    (sides.tree.step(frame), ...);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace testing_support
