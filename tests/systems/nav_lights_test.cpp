/*
 * Steps NavigationLightSystem by hand through the scene tree and checks what its six lights show:
 * energy, colour and position. The fixture hangs a new system on the ship double for each test and
 * counts its two signals, so a test can tell both that a signal came and that it did not. lit()
 * folds the six energies into one string, which lets a whole light state be compared at once. The
 * timed tests rely on activation restarting the pattern clock.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/render/omni_light.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "tests/systems/systems_fixture.h"

using game::NavigationLightSystem;

namespace {

// The ship node owns the system and lights only points to it. Both signals are connected before a
// test body runs, so the counts miss nothing a test sets off.
class NavLightsTest : public systems_test::SystemsTest {
 protected:
  NavLightsTest() {
    lights = add_system<NavigationLightSystem>();
    lights->blink_test_complete.connect([this] { ++completed; });
    lights->lights_ready.connect([this] { ++ready; });
  }
  // Which of port, starboard, beacon and the three strobes are lit.
  std::string lit() const {
    std::string s;
    s += lights->port_light()->energy > 0 ? 'P' : '-';
    s += lights->starboard_light()->energy > 0 ? 'S' : '-';
    s += lights->beacon_light()->energy > 0 ? 'B' : '-';
    for (int i = 0; i < 3; ++i) s += lights->strobe_light(i)->energy > 0 ? '*' : '-';
    return s;
  }
  NavigationLightSystem* lights;
  int completed = 0, ready = 0;
};

TEST_F(NavLightsTest, BuildsSixDarkLights) {
  EXPECT_EQ(lit(), "------");
  EXPECT_EQ(lights->get_node_as<vz::OmniLight>("PortLight")->color, NavigationLightSystem::PORT_COLOR);
  EXPECT_EQ(lights->get_node_as<vz::OmniLight>("StarboardLight")->position, glm::vec3(2, 0, 0));
  EXPECT_FLOAT_EQ(lights->get_node_as<vz::OmniLight>("BeaconLight")->range, 8.0f);
  EXPECT_EQ(lights->get_node_as<vz::OmniLight>("StrobeLight_2")->position, glm::vec3(0, 0, -2));
}

// Eight steps of half a second make a test of 4 s. Frames of 0.25 s are exact in binary, so two of
// them land on a step boundary with no rounding drift. Steps 3 and 4 give the same string and
// differ only in beacon colour, red and then white, hence the separate colour checks.
TEST_F(NavLightsTest, BlinkTestSteps) {
  lights->start_blink_test();
  const char* steps[] = {"P-----", "-S----", "PS----", "--B---", "--B---", "---***", "PSB***", "------"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    // Checked before each step, so completion may come only during the eighth.
    EXPECT_EQ(completed, 0);
    run(0.5, 0.25);
    EXPECT_EQ(lit(), steps[i]);
    if (i == 3) {
      EXPECT_EQ(lights->beacon_light()->color, NavigationLightSystem::BEACON_RED);
    }
    if (i == 4 || i == 6) {
      EXPECT_EQ(lights->beacon_light()->color, NavigationLightSystem::BEACON_WHITE);
    }
  }
  EXPECT_EQ(lights->get_state(), NavigationLightSystem::OFF);
  EXPECT_EQ(completed, 1);
  run(2.0);
  EXPECT_EQ(lit(), "------");
}

TEST_F(NavLightsTest, ActivateCutsTheTestShort) {
  lights->start_blink_test();
  run(1.0, 0.25);
  lights->activate_lights();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(lit().substr(0, 2), "PS");
  // Longer than the 4 s a full blink test takes, so a test still running underneath would have
  // reported completion by now.
  run(5.0);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(lights->get_state(), NavigationLightSystem::ACTIVE);
  EXPECT_FLOAT_EQ(lights->port_light()->energy, lights->light_intensity);
}

TEST_F(NavLightsTest, BeaconAndStrobePattern) {
  struct Case {
    double at;  // seconds after activation
    glm::vec3 beacon_color;
    float beacon_energy;  // times light_intensity
    bool strobe;
  };
  // The beacon figures fit a 1 s cycle of quarter-second parts: red fading, dark, white rising,
  // white fading. At 0.07 s that gives 1 - 0.07 / 0.25 = 0.72, and at 1.52 s, 0.02 s into the
  // rise, 0.08. The strobes repeat every 1.5 s, so 1.52 and 1.62 fall in the same two flashes as
  // 0.02 and 0.12.
  const Case cases[] = {
      {0.02, NavigationLightSystem::BEACON_RED, 0.92f, true},    {0.07, NavigationLightSystem::BEACON_RED, 0.72f, false},
      {0.125, NavigationLightSystem::BEACON_RED, 0.5f, true},    {0.3, NavigationLightSystem::BEACON_RED, 0.0f, false},
      {0.625, NavigationLightSystem::BEACON_WHITE, 0.5f, false}, {0.875, NavigationLightSystem::BEACON_WHITE, 0.5f, false},
      {1.52, NavigationLightSystem::BEACON_WHITE, 0.08f, true},  {1.62, NavigationLightSystem::BEACON_WHITE, 0.48f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    lights->activate_lights();
    // One step covers the whole time, so the pattern has to follow from elapsed time and not from
    // the number of frames.
    tree.step(c.at);
    // The colour of a dark beacon is left open.
    if (c.beacon_energy > 0.0f) {
      EXPECT_EQ(lights->beacon_light()->color, c.beacon_color);
    }
    EXPECT_NEAR(lights->beacon_light()->energy, c.beacon_energy * lights->light_intensity, 1e-4);
    EXPECT_EQ(lights->strobe_light(0)->energy > 0.0f, c.strobe);
  }
  // The gap between the flashes: dark at exactly 0.1 s.
  lights->activate_lights();
  tree.step(0.1);
  EXPECT_FLOAT_EQ(lights->strobe_light(1)->energy, 0.0f);
}

TEST_F(NavLightsTest, EmergencyQuickensTheRhythm) {
  lights->activate_lights();
  lights->set_emergency_mode();
  const float half = 0.5f * lights->light_intensity;
  // A full beacon cycle in 0.3 s: red fading, white rising, red again.
  tree.step(0.0375);
  EXPECT_EQ(lights->beacon_light()->color, NavigationLightSystem::BEACON_RED);
  EXPECT_NEAR(lights->beacon_light()->energy, half, 1e-4);
  tree.step(0.15);
  EXPECT_EQ(lights->beacon_light()->color, NavigationLightSystem::BEACON_WHITE);
  EXPECT_NEAR(lights->beacon_light()->energy, half, 1e-4);
  tree.step(0.15);
  EXPECT_EQ(lights->beacon_light()->color, NavigationLightSystem::BEACON_RED);
  EXPECT_NEAR(lights->beacon_light()->energy, half, 1e-4);

  // A double flash every 0.75 s: four flashes in 1.45 s.
  lights->activate_lights();
  lights->set_emergency_mode();
  int flashes = 0;
  bool was_lit = false;
  // 290 steps of 0.005 s end at 1.45 s, just before a third double flash would begin at 1.5 s.
  // Only changes from dark to lit are counted, so a flash spanning several steps counts once.
  for (int i = 0; i < 290; ++i) {
    tree.step(0.005);
    bool on = lights->strobe_light(2)->energy > 0.0f;
    if (on && !was_lit) ++flashes;
    was_lit = on;
  }
  EXPECT_EQ(flashes, 4);
  EXPECT_EQ(lights->get_light_status()["state"], "EMERGENCY");
}

TEST_F(NavLightsTest, DeactivateAndMove) {
  lights->activate_lights();
  tree.step(0.02);
  lights->deactivate_lights();
  EXPECT_EQ(lit(), "------");
  auto status = lights->get_light_status();
  EXPECT_EQ(status["state"], "OFF");
  for (const char* k : {"port", "starboard", "beacon", "strobe"}) EXPECT_FALSE(status[k].get<bool>()) << k;
  run(1.0);
  EXPECT_EQ(lit(), "------");

  // One strobe position for three strobes: the first moves and the second keeps the place it was
  // built with.
  lights->set_light_positions({-3, 0, 0}, {3, 0, 0}, {0, 2, 0}, {{1, 1, 1}});
  EXPECT_EQ(lights->port_light()->position, glm::vec3(-3, 0, 0));
  EXPECT_EQ(lights->strobe_light(0)->position, glm::vec3(1, 1, 1));
  EXPECT_EQ(lights->strobe_light(1)->position, glm::vec3(2.5f, 0, -1));
}

}  // namespace
