#pragma once
// A tree with one ship double carrying the onboard systems under their child
// names; time is stepped by hand and rolls are forced from a queue.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/core/systems/engine_system_ship.h"
#include "scripts/core/systems/structural_system_ship.h"

namespace systems_test {

constexpr double TICK = 1.0 / 60.0;

// Exposes only what the systems read of a ship.
class FakeShip : public vz::Node3D, public game::EngineSystemShip, public game::StructuralSystemShip {
 public:
  FakeShip() : vz::Node3D("Ship") {}
  bool thrusting = false;
  float speed = 0.0f;
  bool is_thrusting() const override { return thrusting; }
  float get_current_speed() const override { return speed; }
};

// Forced rolls: each draw takes the next queued value, then `fallback`.
struct Rolls {
  std::deque<double> queue;
  double fallback = 0.99;  // passes every roll
  int drawn = 0;
  std::function<double()> source() {
    return [this] {
      ++drawn;
      if (queue.empty()) return fallback;
      double v = queue.front();
      queue.pop_front();
      return v;
    };
  }
};

class SystemsTest : public ::testing::Test {
 protected:
  SystemsTest() {
    tree.os().quiet = true;
    ship = tree.get_root()->add_child(std::make_unique<FakeShip>());
  }
  template <class T>
  T* add_system() {
    return ship->add_child(std::make_unique<T>());
  }
  // Steps whole frames of `dt` until `seconds` have passed.
  void run(double seconds, double dt = TICK) {
    int frames = static_cast<int>(seconds / dt + 0.5);
    for (int i = 0; i < frames; ++i) tree.step(dt);
  }
  bool warned(const std::string& text) {
    for (const std::string& w : tree.os().warnings())
      if (w.find(text) != std::string::npos) return true;
    return false;
  }

  vz::SceneTree tree;
  FakeShip* ship = nullptr;
  Rolls rolls;
};

}  // namespace systems_test
