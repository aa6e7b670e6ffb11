/*
 * Checks the engine and structural panels of the ship console against real systems attached to a
 * test ship. Each fixture builds the ship, its system and an unconnected panel; a test then
 * connects them with initialize() and acts from either side, pressing a control or changing the
 * system. Some changes show at once, while others need a frame or a refresh(), and the tests rely
 * on that difference.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ui/ship_console/engine_panel.h"
#include "scripts/ui/ship_console/structural_panel.h"
#include "tests/console/panel_fixture.h"

using game::EnginePanel;
using game::EngineSystem;
using game::StructuralPanel;
using game::StructuralSystem;

namespace {

constexpr vz::Color GREEN{0, 1, 0, 1}, GREY{0.745f, 0.745f, 0.745f, 1}, RED{1, 0, 0, 1}, YELLOW{1, 1, 0, 1};

// Gives a ship two engines and an engine panel that is not yet connected to them.
struct Engines : console_test::PanelTest {
  game::BaseShip* own = nullptr;
  EngineSystem* engines = nullptr;
  EnginePanel* panel = nullptr;
  void SetUp() override {
    PanelTest::SetUp();
    // The system is added inside the callback that sets up the ship, then fetched by its node
    // name, because the ship owns it and the test only borrows a pointer.
    own = ship({0, 0, 0}, "Own", [](game::BaseShip& s) { s.add_child(std::make_unique<EngineSystem>()); });
    engines = own->find_child_as<EngineSystem>("EngineSystem", false);
    engines->initialize_engines(2, own);
    panel = add(std::make_unique<EnginePanel>());
  }
  // Looks the lamp up again on each call, so it reads the colour of the moment.
  vz::Color lamp(int id) const { return panel->engine_column(id)->get_node_as<vz::ColorRect>("LED")->color; }
  vz::CheckBox* toggle(int id) const { return panel->engine_column(id)->get_node_as<vz::CheckBox>("PowerToggle"); }
};

TEST_F(Engines, ColumnsSwitchTheEngines) {
  panel->initialize(engines, own);
  // Stops the test here if a column is missing, since the lookups below go through both.
  ASSERT_EQ(panel->engine_widgets.size(), 2u);
  EXPECT_EQ(panel->engine_column(0)->get_node_as<vz::Label>("Name")->text, "Port");
  EXPECT_EQ(panel->engine_column(1)->get_node_as<vz::Label>("Name")->text, "Starboard");
  EXPECT_EQ(panel->get_box()->get_child(0)->get_name(), "ThrottleSection");
  for (int id : {0, 1}) {
    EXPECT_EQ(lamp(id), GREEN);
    EXPECT_TRUE(toggle(id)->button_pressed);
  }
  EXPECT_EQ(panel->total_thrust()->text, "100%");

  std::vector<std::pair<int, bool>> flips;
  panel->engine_toggled.connect(panel, [&](int id, bool on) { flips.emplace_back(id, on); });
  // One press must reach the engine, the lamp, the switch and the total without a frame in
  // between. With one of two engines off, the total is 50%.
  toggle(0)->press();
  EXPECT_EQ(engines->get_engine_status(0)->status, EngineSystem::OFFLINE);
  EXPECT_EQ(lamp(0), GREY);
  EXPECT_FALSE(toggle(0)->button_pressed);
  EXPECT_EQ(panel->total_thrust()->text, "50%");
  EXPECT_EQ(flips, (std::vector<std::pair<int, bool>>{{0, false}}));
  toggle(0)->press();
  EXPECT_EQ(lamp(0), GREEN);
  EXPECT_EQ(panel->total_thrust()->text, "100%");

  engines->damage_engine(1, 200.0f);
  // Damage is done to the system behind the panel's back, so a frame has to pass before the lamp
  // and switch follow.
  frames(1);
  EXPECT_EQ(lamp(1), RED);
  EXPECT_FALSE(toggle(1)->button_pressed);
  EXPECT_TRUE(toggle(1)->disabled);
  EXPECT_EQ(panel->engine_column(1)->get_node_as<vz::ProgressBar>("IntegrityBar")->get_value(), 0.0);

  panel->get_box()->get_node_as<vz::Button>("ShutdownAllButton")->press();
  EXPECT_EQ(lamp(0), GREY);
  // A destroyed engine stays red; the shutdown must not repaint it as merely off.
  EXPECT_EQ(lamp(1), RED);
  EXPECT_FALSE(toggle(0)->button_pressed);
  EXPECT_EQ(panel->total_thrust()->text, "0%");
  EXPECT_EQ(flips.size(), 2u);  // the shutdown is no pilot flip of a toggle
}

TEST_F(Engines, ThrottleSectionReadsTheFlightModel) {
  panel->initialize(engines, own);
  // Keeps the flight model from moving the throttle values that the cases set by hand.
  own->set_physics_process(false);
  // Target and current throttle together choose the status: a clear gap reads as spooling up or
  // down, a small one as the percentage or FULL THRUST. Nearly no current throttle reads IDLE even
  // with the target at 1. The bar's fill follows the current value alone. RPM is current times
  // 8000 plus 800, so 0.52 gives 4960.
  struct Case {
    float target, current;
    const char* status;
    vz::Color color, fill;
    int rpm;
  } cases[] = {
      {0.3f, 0.1f, "SPOOLING UP", YELLOW, EnginePanel::THROTTLE_LOW, 1600},
      {1.0f, 0.97f, "FULL THRUST", GREEN, EnginePanel::THROTTLE_HIGH, static_cast<int>(0.97f * 8000.0f + 800.0f)},
      {0.5f, 0.52f, "52%", EnginePanel::STATUS_BLUE, EnginePanel::THROTTLE_MID, 4960},
      {0.2f, 0.4f, "SPOOLING DOWN", {1.0f, 0.647f, 0.0f, 1.0f}, EnginePanel::THROTTLE_LOW, 4000},
      {1.0f, 0.005f, "IDLE", GREY, EnginePanel::THROTTLE_LOW, 840},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    own->physics->target_throttle = c.target;
    own->physics->current_throttle = c.current;
    frames(2);  // the first frame lays the section out
    EXPECT_EQ(panel->throttle_status()->text, c.status);
    EXPECT_EQ(panel->throttle_status()->font_color, c.color);
    EXPECT_EQ(panel->rpm_label()->text, std::to_string(c.rpm) + " RPM");
    EXPECT_EQ(panel->throttle_bar()->get_theme_stylebox("fill")->bg_color, c.fill);
    const float width = panel->throttle_bar()->get_rect_size().x;
    // A bar that was not laid out would have no width, and the marker check below would then prove
    // nothing.
    ASSERT_GT(width, 100.0f);
    // The marker's position lies 1.5 to the left of the target point on the bar.
    EXPECT_NEAR(panel->throttle_marker()->position.x + 1.5f, c.target * width, 1e-3);
    EXPECT_NEAR(panel->throttle_bar()->get_value(), c.current * 100.0, 1e-3);
  }
  // Hidden (docked), the section keeps its last values.
  panel->visible = false;
  own->physics->current_throttle = 0.6f;
  frames(1);
  EXPECT_EQ(panel->throttle_status()->text, "IDLE");
}

// Gives a ship a hull of four plates at 100 each and a structural panel that is not yet connected.
struct Hull : console_test::PanelTest {
  game::BaseShip* own = nullptr;
  StructuralSystem* hull = nullptr;
  StructuralPanel* panel = nullptr;
  void SetUp() override {
    PanelTest::SetUp();
    own = ship({0, 0, 0}, "Own", [](game::BaseShip& s) { s.add_child(std::make_unique<StructuralSystem>()); });
    hull = own->find_child_as<StructuralSystem>("StructuralSystem", false);
    hull->initialize(own, {100, 100, 100, 100});
    panel = add(std::make_unique<StructuralPanel>());
  }
  vz::Label* text(const char* path) const { return panel->get_box()->get_node_as<vz::Label>(path); }
};

TEST_F(Hull, ReadsTheHullAndItsLog) {
  panel->initialize(hull, own);
  for (auto s : {StructuralSystem::FORWARD, StructuralSystem::PORT, StructuralSystem::STARBOARD, StructuralSystem::AFT})
    EXPECT_EQ(panel->segment_rect(s)->color, StructuralPanel::segment_color(100.0f));
  EXPECT_EQ(StructuralPanel::segment_color(100.0f), glm::vec4(0.2f, 0.8f, 0.2f, 0.8f));
  EXPECT_EQ(text("IntegrityDisplay/Percent")->text, "100%");
  EXPECT_EQ(text("IntegrityDisplay/Status")->text, "NOMINAL");
  EXPECT_EQ(text("IntegrityDisplay/Status")->font_color, GREEN);
  EXPECT_EQ(text("SpeedInfo/MaxSafe")->text, "Max Safe: 400");

  // The lower edge of each band belongs to it: 75 is still green and 74.9 is yellow, 25 is still
  // orange and 24.9 is red.
  struct Band {
    float percent;
    vz::Color color;
  } bands[] = {{75.0f, {0.2f, 0.8f, 0.2f, 0.8f}},
               {74.9f, {0.8f, 0.8f, 0.2f, 0.8f}},
               {50.0f, {0.8f, 0.8f, 0.2f, 0.8f}},
               {25.0f, {0.8f, 0.5f, 0.2f, 0.8f}},
               {24.9f, {0.8f, 0.2f, 0.2f, 0.8f}}};
  for (const auto& b : bands) EXPECT_EQ(StructuralPanel::segment_color(b.percent), b.color) << b.percent;

  // A hit flashes its plate white, then settles on the plate's colour.
  hull->take_damage(60.0f, "bullet", StructuralSystem::PORT);
  EXPECT_EQ(panel->segment_rect(StructuralSystem::PORT)->color, glm::vec4(1.0f));
  frames(15);
  const glm::vec4 settled = panel->segment_rect(StructuralSystem::PORT)->color;
  // Compares channel by channel with a tolerance, since a colour that has been eased may miss its
  // goal by a rounding error.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(settled[i], StructuralPanel::segment_color(40.0f)[i], 1e-5);
  EXPECT_EQ(text("IntegrityDisplay/Percent")->text, "85%");

  // Seven hits: the next opening lists the last five, oldest first.
  EXPECT_EQ(panel->damage_log()->get_item_count(), 0);  // only a refresh rebuilds it
  // With the bullet these make seven entries, so the bullet and hit1 drop out and the list starts
  // at hit2.
  for (int i = 1; i <= 6; ++i) hull->take_damage(1.0f, "hit" + std::to_string(i), StructuralSystem::AFT);
  panel->refresh();
  ASSERT_EQ(panel->damage_log()->get_item_count(), 5);
  EXPECT_EQ(panel->damage_log()->get_item_text(0), "[0.2s] AFT: -1 (hit2)");
  EXPECT_EQ(panel->damage_log()->get_item_text(4), "[0.2s] AFT: -1 (hit6)");
  // Damage to the whole hull is logged as ALL and shared out, 2 points to each of the four plates.
  hull->take_structural_damage(8.0f, "overspeed");
  panel->refresh();
  EXPECT_EQ(panel->damage_log()->get_item_text(4), "[0.2s] ALL: -8 (overspeed)");

  // The plates now stand at 18 forward, 38 port, 98 starboard and 92 aft, a mean of 61.5. The
  // status follows without a refresh.
  hull->take_damage(80.0f, "bomb", StructuralSystem::FORWARD);
  ASSERT_EQ(hull->get_severity(), StructuralSystem::CAUTION);  // 61.5 % left
  EXPECT_EQ(text("IntegrityDisplay/Status")->text, "CAUTION");
  EXPECT_EQ(text("IntegrityDisplay/Status")->font_color, YELLOW);
}

TEST_F(Hull, SpeedAgainstTheSafeSpeedAndTheOverride) {
  panel->initialize(hull, own);
  // Keeps the velocity set by hand from being changed by the ship's own physics.
  own->set_physics_process(false);
  own->velocity = {0.0f, 0.0f, -400.4f};  // shows as 400, yet already too fast
  frames(1);
  EXPECT_EQ(text("SpeedInfo/CurrentSpeed")->text, "Speed: 400");
  EXPECT_EQ(text("SpeedInfo/CurrentSpeed")->font_color, RED);
  // Just under the limit of 400, so the text must turn from red back to white.
  own->velocity = {0.0f, 0.0f, -399.0f};
  frames(1);
  EXPECT_EQ(text("SpeedInfo/CurrentSpeed")->font_color, glm::vec4(1.0f));

  std::vector<bool> flips;
  panel->override_toggled.connect(panel, [&](bool on) { flips.push_back(on); });
  // The press has to reach the hull as well as the panel's own signal.
  panel->override_toggle()->press();
  EXPECT_TRUE(hull->is_speed_override_enabled());
  EXPECT_EQ(flips, (std::vector<bool>{true}));
  // Puts the switch out of step with the hull, which still has the override on, and does so
  // without a signal.
  panel->override_toggle()->set_pressed(false, false);
  panel->refresh();  // finds it on: sets the switch without switching again
  EXPECT_TRUE(panel->override_toggle()->button_pressed);
  EXPECT_EQ(flips.size(), 1u);

  // Without a system the read-out still runs, uncoloured.
  auto* bare = add(std::make_unique<StructuralPanel>("Bare"));
  // A null system is accepted. 500 would be too fast for the hull above, but with no limit to
  // compare against the text stays white, and the integrity keeps its starting 100%.
  bare->initialize(nullptr, own);
  own->velocity = {0.0f, 0.0f, -500.0f};
  frames(1);
  EXPECT_EQ(bare->get_box()->get_node_as<vz::Label>("SpeedInfo/CurrentSpeed")->text, "Speed: 500");
  EXPECT_EQ(bare->get_box()->get_node_as<vz::Label>("SpeedInfo/CurrentSpeed")->font_color, glm::vec4(1.0f));
  EXPECT_EQ(bare->get_box()->get_node_as<vz::Label>("IntegrityDisplay/Percent")->text, "100%");
}

}  // namespace
