#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/ui/components/damage_overlay.h"

using game::DamageOverlay;

namespace {

struct Overlay : ::testing::Test {
  vz::SceneTree tree;
  DamageOverlay* overlay = nullptr;
  void SetUp() override {
    tree.os().quiet = true;
    overlay = tree.get_root()->add_child(std::make_unique<DamageOverlay>());
  }
  void run(double seconds, double dt = 0.01) {
    for (double t = 0; t < seconds - 1e-9; t += dt) tree.step(dt);
  }
};

TEST_F(Overlay, TintFollowsSeverity) {
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.0f);
  EXPECT_EQ(overlay->color.r, 1.0f);
  // WARNING eases to a steady 0.1 at 2 per second.
  overlay->set_severity(2);
  run(0.03);
  EXPECT_NEAR(overlay->get_current_alpha(), 0.06f, 1e-4);
  run(0.02);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.1f);
  run(1.0);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.1f);

  // CRITICAL and FAILURE pulse from their middle value within their bands.
  struct Case {
    int severity;
    float low, high, period;
  } cases[] = {{3, 0.15f, 0.35f, 2.0f * 3.14159265f / 12.0f}, {4, 0.25f, 0.65f, 2.0f * 3.14159265f / 24.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    overlay->set_severity(c.severity);
    tree.step(1e-6);
    EXPECT_NEAR(overlay->get_current_alpha(), (c.low + c.high) / 2.0f, 1e-3);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 200; ++i) {
      tree.step(c.period / 100.0);
      lo = std::min(lo, overlay->get_current_alpha());
      hi = std::max(hi, overlay->get_current_alpha());
    }
    EXPECT_NEAR(lo, c.low, 2e-3);
    EXPECT_NEAR(hi, c.high, 2e-3);
  }

  // Back to NONE: fades at 3 per second, so 0.3 is gone after 0.1 s.
  overlay->color.a = 0.3f;
  overlay->set_severity(0);
  run(0.05);
  EXPECT_NEAR(overlay->get_current_alpha(), 0.15f, 1e-4);
  run(0.05);
  EXPECT_NEAR(overlay->get_current_alpha(), 0.0f, 1e-6);
  run(0.01);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.0f);
  // An unknown severity leaves the tint where it is.
  overlay->color.a = 0.2f;
  overlay->set_severity(7);
  run(0.5);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.2f);
  EXPECT_FLOAT_EQ(overlay->pulse_speed, 2.0f);
}

TEST_F(Overlay, HitFlashReturnsToThePreviousTint) {
  overlay->set_severity(2);
  run(0.1);
  overlay->flash_damage();
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.5f);
  run(0.1);
  EXPECT_GT(overlay->get_current_alpha(), 0.1f);
  EXPECT_LT(overlay->get_current_alpha(), 0.5f);
  run(0.15);
  EXPECT_NEAR(overlay->get_current_alpha(), 0.1f, 1e-4);
  EXPECT_EQ(overlay->mouse_filter, vz::Control::MouseFilter::IGNORE);
}

}  // namespace
