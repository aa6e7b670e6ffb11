/*
 * Runs the console's switch, push button, tachometer and gauge in a real scene tree, without
 * drawing anything. Tests add a control, act on it by direct calls or pointer events, then step
 * the tree in fixed frames of a sixtieth of a second so that animations and timers advance by a
 * known amount. Signals are counted in local variables, and many expectations depend on the calls
 * before them, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "scripts/ui/components/analog_gauge.h"
#include "scripts/ui/components/metal_panel_style.h"
#include "scripts/ui/components/physical_toggle_switch.h"
#include "scripts/ui/components/push_button_control.h"
#include "scripts/ui/components/tachometer.h"

using namespace game;

namespace {

constexpr double FRAME = 1.0 / 60.0;

class ComponentsTest : public ::testing::Test {
 protected:
  template <class T>
  T* add(std::unique_ptr<T> c) {
    // The tree takes ownership; the returned pointer is for access only. Settings that must be in
    // place when the control joins the tree are made on the unique_ptr before this call.
    return tree.get_root()->add_child(std::move(c));
  }
  void run(double seconds) {
    // The small margin absorbs the rounding error of adding FRAME repeatedly. Thus run(0.15) makes
    // nine steps, not a tenth because the sum fell just short of 0.15.
    for (double t = 0; t < seconds - 1e-9; t += FRAME) tree.step(FRAME);
  }
  // Press and release are both pushed before the single step, so a click costs one frame of
  // animation time. The position is in root coordinates.
  void click(glm::vec2 at) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::MOUSE_BUTTON;
    e.button = vz::MouseButton::LEFT;
    e.pressed = true;
    e.position = at;
    tree.input().push_event(e);
    e.pressed = false;
    tree.input().push_event(e);
    tree.step(FRAME);
  }
  vz::SceneTree tree;
};

// Collects a switch's signals in order. The lambdas hold this, so a Recorder has to stay at its
// address for as long as the switch can emit.
struct Recorder {
  std::vector<bool> toggles;
  int opened = 0, closed = 0;
  void watch(PhysicalToggleSwitch* s) {
    s->toggled.connect([this](bool on) { toggles.push_back(on); });
    s->guard_opened.connect([this] { ++opened; });
    s->guard_closed.connect([this] { ++closed; });
  }
};

}  // namespace

TEST_F(ComponentsTest, GuardedSwitchNeedsTheGuardLiftedAndLowersOnlyWhenOff) {
  auto made = std::make_unique<PhysicalToggleSwitch>("Master");
  made->has_guard = true;
  made->position = {100, 100};
  auto* sw = add(std::move(made));
  Recorder rec;
  rec.watch(sw);
  EXPECT_EQ(sw->size, glm::vec2(80, 130));

  sw->press_handle();  // guard down: it flashes, nothing moves
  EXPECT_TRUE(rec.toggles.empty());
  EXPECT_FALSE(sw->is_on);
  EXPECT_TRUE(sw->is_guard_flashing());
  run(0.45);
  EXPECT_FALSE(sw->is_guard_flashing());

  // Pointer clicks: the first lands on the guard, which swings open and
  // then lets the next click through to the handle beneath.
  click({140, 170});
  EXPECT_TRUE(sw->guard_open);
  EXPECT_EQ(rec.opened, 1);
  run(0.35);
  EXPECT_FLOAT_EQ(sw->get_guard_rotation(), PhysicalToggleSwitch::GUARD_OPEN_DEGREES);
  click({140, 170});
  ASSERT_EQ(rec.toggles, std::vector<bool>{true});
  EXPECT_EQ(sw->get_lamp_color(), PhysicalToggleSwitch::LAMP_ON);
  EXPECT_EQ(sw->get_handle_face(), PhysicalToggleSwitch::HANDLE_FACE_ON);
  run(0.15);
  EXPECT_FLOAT_EQ(sw->get_handle_y(), PhysicalToggleSwitch::HANDLE_Y_ON);

  sw->close_guard();  // on: the guard stays up
  EXPECT_TRUE(sw->guard_open);
  EXPECT_EQ(rec.closed, 0);
  // Switching off first is what allows the guard to close below.
  sw->press_handle();
  EXPECT_EQ(rec.toggles, (std::vector<bool>{true, false}));
  EXPECT_EQ(sw->get_lamp_color(), PhysicalToggleSwitch::LAMP_OFF);
  sw->close_guard();
  EXPECT_FALSE(sw->guard_open);
  EXPECT_EQ(rec.closed, 1);
  run(0.3);
  EXPECT_FLOAT_EQ(sw->get_guard_rotation(), 0.0f);
  sw->press_handle();
  EXPECT_EQ(rec.toggles.size(), 2u);  // closed again: locked
}

TEST_F(ComponentsTest, MomentarySwitchSpringsBackAndSetOnIsSilent) {
  auto made = std::make_unique<PhysicalToggleSwitch>();
  made->momentary = true;
  auto* sw = add(std::move(made));
  Recorder rec;
  rec.watch(sw);
  sw->press_handle();
  EXPECT_TRUE(sw->is_on);
  // At 0.15 s the switch has not sprung back yet; by 0.25 s in total it has, and that return is
  // signalled like any other toggle.
  run(0.15);
  EXPECT_EQ(rec.toggles, std::vector<bool>{true});
  run(0.1);
  EXPECT_EQ(rec.toggles, (std::vector<bool>{true, false}));
  EXPECT_FALSE(sw->is_on);

  sw->set_on(true, false);
  sw->set_on(true);
  // Still the two toggles from the press: neither form of set_on emits.
  EXPECT_EQ(rec.toggles.size(), 2u);
  EXPECT_TRUE(sw->get_on());
  // No frame has run since set_on, so the handle was placed directly and not animated.
  EXPECT_FLOAT_EQ(sw->get_handle_y(), PhysicalToggleSwitch::HANDLE_Y_ON);
  // Placed at once, the face keeps what it had.
  EXPECT_EQ(sw->get_handle_face(), PhysicalToggleSwitch::HANDLE_FACE);
}

TEST_F(ComponentsTest, DisabledSwitchIgnoresEverything) {
  auto made = std::make_unique<PhysicalToggleSwitch>("Undock");
  made->has_guard = true;
  made->disabled = true;
  auto* sw = add(std::move(made));
  Recorder rec;
  rec.watch(sw);
  EXPECT_EQ(sw->get_lamp_color(), PhysicalToggleSwitch::LAMP_DISABLED);
  EXPECT_FLOAT_EQ(sw->modulate.a, 1.0f);  // the setting alone does not dim
  sw->press_guard();
  sw->press_handle();
  EXPECT_FALSE(sw->guard_open);
  EXPECT_TRUE(rec.toggles.empty());
  EXPECT_EQ(rec.opened, 0);

  // Unlike the plain field, this call also dims the switch and disables its handle button.
  sw->set_enabled(false);
  EXPECT_FLOAT_EQ(sw->modulate.a, 0.4f);
  EXPECT_TRUE(sw->handle_button()->disabled);
  sw->set_enabled(true);
  EXPECT_FLOAT_EQ(sw->modulate.a, 1.0f);
  EXPECT_EQ(sw->get_lamp_color(), PhysicalToggleSwitch::LAMP_OFF);
  sw->press_guard();
  // No frames run between the two presses: the guard counts as open from the moment it is pressed,
  // not once it has finished swinging.
  sw->press_handle();
  EXPECT_EQ(rec.toggles, std::vector<bool>{true});
}

TEST_F(ComponentsTest, PushButtonLatchingMomentaryAndDisabled) {
  auto latch_made = std::make_unique<PushButtonControl>("Latch");
  latch_made->momentary = false;
  auto* latch = add(std::move(latch_made));
  int presses = 0, releases = 0;
  latch->pressed.connect([&] { ++presses; });
  latch->released.connect([&] { ++releases; });
  latch->pointer_down();
  latch->pointer_up();
  EXPECT_EQ(latch->get_state(), PushButtonControl::ACTIVE);
  EXPECT_EQ(latch->get_lamp_color(), latch->lit_color);
  latch->pointer_down();
  EXPECT_EQ(latch->get_state(), PushButtonControl::OFF);
  // From any of these states a press leads to ACTIVE; only ACTIVE itself goes to OFF.
  for (auto s : {PushButtonControl::WARNING, PushButtonControl::FAULT, PushButtonControl::STANDBY}) {
    latch->set_state(s);
    latch->pointer_down();
    EXPECT_EQ(latch->get_state(), PushButtonControl::ACTIVE) << s;
  }
  // Two presses before the loop and three in it. The pointer_up above adds no release, since a
  // latching button does not report one.
  EXPECT_EQ(presses, 5);
  EXPECT_EQ(releases, 0);

  auto* mom = add(std::make_unique<PushButtonControl>("Momentary"));
  mom->position = {200, 0};
  int mp = 0, mr = 0;
  mom->pressed.connect([&] { ++mp; });
  mom->released.connect([&] { ++mr; });
  // A real click: pointer down presses, pointer up releases.
  click({200 + 4 + 6 + 30, 5 + 6 + 30});
  EXPECT_EQ(mp, 1);
  EXPECT_EQ(mr, 1);
  EXPECT_EQ(mom->get_state(), PushButtonControl::OFF);

  mom->set_enabled(false);
  EXPECT_EQ(mom->get_state(), PushButtonControl::DISABLED);
  EXPECT_FLOAT_EQ(mom->modulate.a, 0.5f);
  mom->pointer_down();
  mom->pointer_up();
  EXPECT_EQ(mp, 1);
  mom->set_enabled(true);
  EXPECT_EQ(mom->get_state(), PushButtonControl::OFF);
  EXPECT_FLOAT_EQ(mom->modulate.a, 1.0f);
  mom->set_state(PushButtonControl::WARNING);
  // Enabling a button that is already enabled must keep its state; falling back to OFF here would
  // wipe out a warning.
  mom->set_enabled(true);
  EXPECT_EQ(mom->get_state(), PushButtonControl::WARNING);
}

TEST_F(ComponentsTest, PushButtonBlinkTiming) {
  auto* b = add(std::make_unique<PushButtonControl>());
  struct Case {
    PushButtonControl::ButtonState state;
    vz::Color lit;
    double half;
  } cases[] = {{PushButtonControl::WARNING, PushButtonControl::LAMP_WARNING, 0.5},
               {PushButtonControl::FAULT, PushButtonControl::LAMP_FAULT, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Setting a state has to restart the blink, as the second case begins wherever the first left
    // off.
    b->set_state(c.state);
    EXPECT_EQ(b->get_lamp_color(), c.lit);  // lit at once
    // For WARNING, half a period is 30 frames. The checks fall at frame 28 (lit), 31 (dark) and 63
    // (lit again, since the dark half ends at 60), which leaves a few frames of slack around each
    // change.
    run(c.half - 2 * FRAME);
    EXPECT_EQ(b->get_lamp_color(), c.lit);
    run(3 * FRAME);
    EXPECT_EQ(b->get_lamp_color(), PushButtonControl::LAMP_BLINK_DARK);
    run(c.half + 2 * FRAME);
    EXPECT_EQ(b->get_lamp_color(), c.lit);
  }
  b->set_state(PushButtonControl::STANDBY);
  run(1.0);
  EXPECT_EQ(b->get_lamp_color(), PushButtonControl::LAMP_STANDBY);
}

TEST_F(ComponentsTest, TachometerScaleNeedleAndSignals) {
  auto* t = add(std::make_unique<Tachometer>());
  EXPECT_EQ(t->size, glm::vec2(150, 160));
  int warnings = 0, exceeded = 0;
  t->redline_warning.connect([&] { ++warnings; });
  t->redline_exceeded.connect([&] { ++exceeded; });

  struct Case {
    float rpm;
    float angle;
    bool redline;
    const char* led;
  } cases[] = {{0, 225, false, "ready"},     {5000, 90, false, "ready"},  {7224, 90 - 0.2224f * 270, false, "ready"},
               {7225, 90 - 0.2225f * 270, false, "warning"}, {8500, 225 - 0.85f * 270, true, "fault"},
               {12000, -45, true, "fault"}, {-50, 225, false, "ready"}};
  // All cases run on one tachometer, so the signal counts after the loop depend on their order.
  // The angle is 225 - 270 * rpm / 10000: 5000 gives 90, and 12000 is held at 10000 and gives -45.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rpm);
    t->set_rpm(c.rpm, false);
    EXPECT_NEAR(t->needle_angle, c.angle, 0.01f);
    EXPECT_EQ(t->is_above_redline(), c.redline);
    EXPECT_EQ(t->get_readout_color(), MetalPanelStyle::led(c.led));
  }
  EXPECT_EQ(t->get_rpm(), 0.0f);
  EXPECT_EQ(warnings, 1);  // into the redline at 8500
  EXPECT_EQ(exceeded, 1);  // 8500 -> 12000 reaches the end inside the redline

  warnings = exceeded = 0;
  t->set_rpm(12000, false);  // from 0 straight to the end: only the warning
  EXPECT_EQ(t->get_rpm(), 10000.0f);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(exceeded, 0);
  // The end signal needs a value that is already in the redline and then reaches the maximum,
  // hence the step back to 9000 first.
  t->set_rpm(9000, false);
  t->set_rpm(10000, false);
  EXPECT_EQ(exceeded, 1);
  EXPECT_EQ(t->get_readout_text(), "10000");

  // Marks: "10" red at the end, "8" white, minor 9000 red.
  auto find = [&](float frac, bool numbered) -> const DialInstrument::Mark* {
    // Looks a mark up by its place on the scale; the tolerance of 1e-4 equals 1 rpm at a maximum
    // of 10000. The flag tells numbered marks from plain ones.
    for (const auto& m : t->get_marks())
      if (std::abs(m.fraction - frac) < 1e-4f && m.number.empty() != numbered) return &m;
    return nullptr;
  };
  ASSERT_TRUE(find(1.0f, true));
  EXPECT_EQ(find(1.0f, true)->number, "10");
  EXPECT_EQ(find(1.0f, true)->color, vz::Color(1, 0, 0, 1));
  EXPECT_EQ(find(0.8f, true)->color, vz::Color(1.0f));
  ASSERT_TRUE(find(0.9f, false));
  EXPECT_EQ(find(0.9f, false)->color, vz::Color(0.8f, 0.2f, 0.2f, 1.0f));

  // With a top of 9000 the numbered marks end at 8000, so the end of the scale gets a plain mark
  // instead.
  t->set_max_rpm(9000);
  EXPECT_EQ(t->major_markers, (std::vector<float>{0, 2, 4, 6, 8}));
  std::vector<float> minors;
  for (const auto& m : t->get_marks())
    if (m.number.empty()) minors.push_back(std::round(m.fraction * 9000));
  EXPECT_EQ(minors, (std::vector<float>{1000, 3000, 5000, 7000, 9000}));

  // A zero ceiling counts as one rpm: the needle stays on the scale.
  t->set_max_rpm(0);
  EXPECT_EQ(t->max_rpm, 1.0f);
  // The value is held at the ceiling of 1, so the fraction is 1 and the needle rests at the end,
  // -45.
  t->set_rpm(500, false);
  EXPECT_NEAR(t->needle_angle, -45.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(t->get_rpm_percentage()));
}

TEST_F(ComponentsTest, TachometerNeedleTrailsAndSweeps) {
  auto* t = add(std::make_unique<Tachometer>());
  // Without the second argument the needle trails: get_rpm is the set value, get_display_rpm the
  // one shown.
  t->set_rpm(4000);
  EXPECT_EQ(t->get_display_rpm(), 0.0f);
  run(0.05);
  EXPECT_GT(t->get_display_rpm(), 1000.0f);
  EXPECT_LT(t->get_display_rpm(), 3500.0f);
  run(0.1);
  EXPECT_FLOAT_EQ(t->get_display_rpm(), 4000.0f);

  t->simulate_engine_shutdown(1.0f);
  run(0.5);
  // The sweep falls from 4000 to 0 in one second, about 67 rpm per frame, so the margin of 100
  // allows for one frame of difference.
  EXPECT_NEAR(t->get_rpm(), 2000.0f, 100.0f);
  run(0.6);
  EXPECT_EQ(t->get_rpm(), 0.0f);
  EXPECT_FALSE(t->is_sweeping());
  t->simulate_engine_start(0.5f);
  run(0.6);
  // A start sweep ends at exactly 800, and the extra 0.1 s shows that it stays there.
  EXPECT_EQ(t->get_rpm(), 800.0f);
}

TEST_F(ComponentsTest, AnalogGaugeThresholdsReadoutAndDegenerateSpans) {
  auto* g = add(std::make_unique<AnalogGauge>());
  EXPECT_EQ(g->size, glm::vec2(110, 125));
  int warn = 0, crit = 0;
  g->warning_threshold_reached.connect([&] { ++warn; });
  g->critical_threshold_reached.connect([&] { ++crit; });
  g->set_value(60, false);
  // Jumping from 60 to 95 reports the critical threshold only, not the warning one passed on the
  // way.
  g->set_value(95, false);
  EXPECT_EQ(crit, 1);
  EXPECT_EQ(warn, 0);
  g->set_value(75, false);
  g->set_value(80, false);
  // Neither falling back to 75 nor rising to 80 announces anything.
  EXPECT_EQ(warn + crit, 1);
  g->set_value(69.6f, false);
  EXPECT_EQ(g->get_readout_text(), "70%");
  EXPECT_EQ(g->get_readout_color(), MetalPanelStyle::led("ready"));
  // The readout rounds to 70, but the needle uses the exact value: 225 - 0.696 * 270 is 37.08.
  EXPECT_NEAR(g->needle_angle, 225 - 0.696f * 270, 0.01f);
  g->set_value(150, false);
  EXPECT_EQ(g->get_value(), 100.0f);
  EXPECT_NEAR(g->needle_angle, -45.0f, 1e-3f);

  // An empty span would divide by zero and a reversed one has a negative width. In both cases the
  // needle must stay on the dial, between -45 and 225, and the band edges must be finite.
  for (auto [lo, hi] : {std::pair{50.0f, 50.0f}, std::pair{80.0f, 20.0f}}) {
    SCOPED_TRACE(hi);
    g->set_range(lo, hi);
    g->set_value(60, false);
    EXPECT_TRUE(std::isfinite(g->needle_angle));
    EXPECT_GE(g->needle_angle, -45.0f);
    EXPECT_LE(g->needle_angle, 225.0f);
    for (const auto& b : g->get_band()) EXPECT_TRUE(std::isfinite(b.from) && std::isfinite(b.to));
  }
}
