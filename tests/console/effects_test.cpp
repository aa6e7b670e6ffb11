/*
 * Checks two screen effects driven by a severity from 0 (NONE) to 4 (FAILURE): a tint laid over
 * the screen, and the sparks, flicker and glitch of failing equipment. Each fixture owns a scene
 * tree and steps it by hand, so eases, pulses and timers can be compared with worked values at
 * known times. Severity carries over within a test, and several expectations rest on the level set
 * before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/os/platform.h"
#include "engine/render/material.h"
#include "engine/ui/particles_2d.h"
#include "scripts/ui/components/damage_overlay.h"
#include "scripts/ui/components/failure_effects.h"

using game::DamageOverlay;

namespace {

struct Overlay : ::testing::Test {
  vz::SceneTree tree;
  DamageOverlay* overlay = nullptr;
  void SetUp() override {
    tree.os().quiet = true;
    overlay = tree.get_root()->add_child(std::make_unique<DamageOverlay>());
  }
  // The small slack absorbs rounding in the repeated addition, which could otherwise cause one
  // step too many. run(0.03) makes three steps of 0.01.
  void run(double seconds, double dt = 0.01) {
    for (double t = 0; t < seconds - 1e-9; t += dt) tree.step(dt);
  }
};

TEST_F(Overlay, TintFollowsSeverity) {
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.0f);
  EXPECT_EQ(overlay->color.r, 1.0f);
  // WARNING eases to a steady 0.1 at 2 per second.
  overlay->set_severity(2);
  // 0.03 s at 2 per second gives 0.06; the next 0.02 s reaches 0.1, where the tint must stop.
  run(0.03);
  EXPECT_NEAR(overlay->get_current_alpha(), 0.06f, 1e-4);
  run(0.02);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.1f);
  run(1.0);
  EXPECT_FLOAT_EQ(overlay->get_current_alpha(), 0.1f);

  // CRITICAL and FAILURE pulse from their middle value within their bands.
  struct Case {
    // The period is that of a sine, 2 pi over its angular speed: about 0.52 s for severity 3 and
    // 0.26 s for severity 4.
    int severity;
    float low, high, period;
  } cases[] = {{3, 0.15f, 0.35f, 2.0f * 3.14159265f / 12.0f}, {4, 0.25f, 0.65f, 2.0f * 3.14159265f / 24.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    overlay->set_severity(c.severity);
    // A step this short leaves the pulse practically at its start, so the middle of the band is
    // what shows: 0.25, then 0.45.
    tree.step(1e-6);
    EXPECT_NEAR(overlay->get_current_alpha(), (c.low + c.high) / 2.0f, 1e-3);
    float lo = 1.0f, hi = 0.0f;
    // 200 steps of a hundredth of a period cover two whole pulses, enough to meet both ends of the
    // band.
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

// The tint has settled at 0.1 before the hit. The flash jumps to 0.5 at once, is still fading
// after 0.1 s, and is back at 0.1 after 0.25 s.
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
  // The overlay must let the mouse through to the controls beneath it.
  EXPECT_EQ(overlay->mouse_filter, vz::Control::MouseFilter::IGNORE);
}

}  // namespace

namespace {

using game::FailureEffects;

struct Failure : ::testing::Test {
  vz::SceneTree tree;
  vz::Control* screen = nullptr;
  FailureEffects* fx = nullptr;
  // Counts the flickers of every effect built by make(), not just those of fx, so tests set it to
  // zero before a new count.
  int flickers = 0;
  void SetUp() override {
    tree.os().quiet = true;
    screen = tree.get_root()->add_child(std::make_unique<vz::Control>("Screen"));
    fx = make(screen);
  }
  // Builds the effect with its named children and material in place before it joins the tree. The
  // parent then owns it, and the returned pointer only borrows.
  FailureEffects* make(vz::Node* parent) {
    auto f = std::make_unique<FailureEffects>();
    f->add_child(std::make_unique<vz::Particles2D>("Sparks"));
    auto timer = std::make_unique<vz::Timer>("FlickerTimer");
    // Fires once per start, so flickers go on only if the effect starts the timer again each time.
    timer->one_shot = true;
    f->add_child(std::move(timer));
    f->screen_material = std::make_shared<vz::Material>();
    auto* p = parent->add_child(std::move(f));
    p->flicker_occurred.connect(p, [this] { ++flickers; });
    return p;
  }
  // Throws if the uniform is missing or is not a float, which fails the test.
  float glitch(FailureEffects* f) const { return std::get<float>(f->screen_material->uniforms.at("glitch_intensity")); }
  // Rounds to a whole number of steps, so run(0.51) makes exactly 51.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 100.0 + 0.5); ++i) tree.step(0.01);
  }
};

TEST_F(Failure, SeverityDrivesSparksFlickerAndGlitch) {
  struct Case {
    int severity, sparks;
    float flicker, glitch;
    // Bounds of the random wait before the first flicker, in seconds.
    double first_from, first_to;
  } cases[] = {{2, 5, 0.1f, 0.05f, 2.0, 5.0}, {3, 20, 0.3f, 0.15f, 0.5, 2.0}, {4, 50, 0.5f, 0.3f, 0.1, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severity);
    fx->set_severity(c.severity);
    EXPECT_TRUE(fx->spark_emitter()->emitting);
    EXPECT_EQ(fx->spark_emitter()->amount, c.sparks);
    EXPECT_FLOAT_EQ(fx->get_flicker_strength(), c.flicker);
    EXPECT_FLOAT_EQ(glitch(fx), c.glitch);
    EXPECT_GE(fx->flicker_timer()->get_time_left(), c.first_from);
    EXPECT_LE(fx->flicker_timer()->get_time_left(), c.first_to);
  }
  // At FAILURE the screen flickers again and again, tinted, and always comes back.
  run(5.0);
  EXPECT_GE(flickers, 4);
  // The glitch wobbles by at most 0.02 about its strength.
  EXPECT_NEAR(glitch(fx), 0.3f, 0.0201f);

  // An unknown severity changes nothing but the chain's pace: 0.1 to 0.5 s.
  fx->set_severity(5);
  EXPECT_EQ(fx->spark_emitter()->amount, 50);
  flickers = 0;
  run(3.0);
  EXPECT_GE(flickers, 6);

  // CAUTION is below the level where these effects run, so it must also end a chain already under
  // way.
  fx->set_severity(1);
  EXPECT_FALSE(fx->spark_emitter()->emitting);
  EXPECT_TRUE(fx->flicker_timer()->is_stopped());
  EXPECT_FLOAT_EQ(glitch(fx), 0.0f);
  flickers = 0;
  run(6.0);
  EXPECT_EQ(flickers, 0);
  EXPECT_EQ(screen->modulate, vz::Color(1.0f));
}

TEST_F(Failure, WithoutAParentControlOnlyTheSparksAndTimerRun) {
  auto* plain = tree.get_root()->add_child(std::make_unique<vz::Node>("Plain"));
  auto* lone = make(plain);
  EXPECT_EQ(lone->parent_control(), nullptr);
  lone->set_severity(4);
  // Silences the other effect, whose flickers would land in the same counter.
  fx->set_severity(0);
  double last_left = 0.0;
  int rearmed = 0;
  for (int i = 0; i < 300; ++i) {
    tree.step(0.01);
    const double left = lone->flicker_timer()->get_time_left();
    // A running timer only counts down, so a rise means it was started again. The first pass also
    // counts, since last_left begins at zero.
    if (left > last_left + 1e-9) ++rearmed;
    last_left = left;
  }
  EXPECT_GE(rearmed, 4);
  EXPECT_EQ(flickers, 0);
  EXPECT_TRUE(lone->spark_emitter()->emitting);
}

TEST_F(Failure, DamageFlashTintsAndBurstsSparks) {
  // At NONE the tint flashes but no sparks are added.
  fx->trigger_damage_flash();
  EXPECT_EQ(screen->modulate, vz::Color(1.5f, 0.8f, 0.8f, 1.0f));
  EXPECT_EQ(fx->spark_emitter()->amount, 8);
  EXPECT_FALSE(fx->spark_emitter()->emitting);
  run(0.2);
  EXPECT_NEAR(screen->modulate.r, 1.0f, 1e-5);
  // A flash over a flash returns to the tint from before the first.
  fx->trigger_damage_flash();
  run(0.05);
  // Comes while the first flash is still fading. Taking the tint of that moment as the one to
  // return to would leave the screen reddish for good.
  fx->trigger_damage_flash();
  run(0.2);
  EXPECT_NEAR(screen->modulate.r, 1.0f, 1e-5);
  EXPECT_NEAR(screen->modulate.g, 1.0f, 1e-5);

  // At CAUTION the emitter is off: the burst runs 0.5 s and switches it off again.
  fx->set_severity(1);
  fx->trigger_damage_flash();
  // The burst adds 30 to the 8 already set; at severity 3 below it makes 50 out of 20.
  EXPECT_EQ(fx->spark_emitter()->amount, 38);
  EXPECT_TRUE(fx->spark_emitter()->emitting);
  run(0.51);
  EXPECT_EQ(fx->spark_emitter()->amount, 8);
  EXPECT_FALSE(fx->spark_emitter()->emitting);

  fx->set_severity(3);
  fx->trigger_damage_flash();
  EXPECT_EQ(fx->spark_emitter()->amount, 50);
  run(0.51);
  EXPECT_EQ(fx->spark_emitter()->amount, 20);
  // Here the emitter was already on, so the end of the burst restores the amount but must not
  // switch it off.
  EXPECT_TRUE(fx->spark_emitter()->emitting);
}

}  // namespace
