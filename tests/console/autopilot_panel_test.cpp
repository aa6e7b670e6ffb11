#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/ui/button.h"
#include "engine/ui/hslider.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/slider.h"
#include "engine/ui/spin_box.h"
#include "scripts/ui/ship_console/autopilot_panel.h"
#include "tests/console/panel_fixture.h"

using game::AutopilotPanel;
using Mode = game::AutopilotSystem::AutopilotMode;

namespace {

struct Autopilot : console_test::PanelTest {
  game::BaseShip* own = nullptr;
  game::AutopilotSystem* pilot = nullptr;
  AutopilotPanel* panel = nullptr;
  std::vector<Mode> announced;

  void SetUp() override {
    PanelTest::SetUp();
    own = ship({0, 0, 0}, "Own", [](game::BaseShip& s) { s.add_child(std::make_unique<game::AutopilotSystem>()); });
    pilot = own->find_child_as<game::AutopilotSystem>("AutopilotSystem", false);
    pilot->initialize(own);
    panel = add(std::make_unique<AutopilotPanel>());
    panel->mode_changed.connect(panel, [this](Mode m) { announced.push_back(m); });
  }
  std::vector<Mode> pressed() const {
    std::vector<Mode> out;
    for (auto& [m, b] : panel->mode_button_map)
      if (b->button_pressed) out.push_back(m);
    return out;
  }
  vz::OptionButton* list(const char* group) const {
    return panel->get_box()
        ->find_child_as<vz::Control>(group, true)
        ->find_child_as<vz::OptionButton>("TargetSelect", true);
  }
  // As a pick from the opened list does it.
  static void choose(vz::OptionButton* list, int index) {
    list->show_popup();
    list->get_popup_list()->item_selected.emit(index);
  }
  vz::Label* label(const char* name) const { return panel->get_box()->find_child_as<vz::Label>(name, true); }
};

TEST_F(Autopilot, ButtonsAreExclusiveAndFollowTheAutopilot) {
  // Unbound, the buttons still act as one group and nothing else happens.
  ASSERT_EQ(panel->mode_button_map.size(), 8u);
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));
  panel->mode_button(Mode::HOLD_POSITION)->press();
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::HOLD_POSITION}));
  EXPECT_TRUE(announced.empty());

  panel->initialize(pilot);
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));
  EXPECT_EQ(label("Status")->text, "OFFLINE");
  EXPECT_EQ(label("Target")->text, "Target: NONE");

  // Every mode that the autopilot accepts: one button pressed, its group shown.
  struct Case {
    Mode mode;
    const char* group;
  } cases[] = {{Mode::PATROL, "PatrolSettings"},
               {Mode::HOLD_POSITION, nullptr},
               {Mode::EXPLORER, "ExplorerSettings"},
               {Mode::OFF, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(game::AutopilotSystem::mode_name(c.mode));
    panel->mode_button(c.mode)->press();
    EXPECT_EQ(pilot->current_mode, c.mode);
    EXPECT_EQ(pressed(), (std::vector<Mode>{c.mode}));
    auto* shown = panel->get_visible_settings();
    EXPECT_EQ(shown ? shown->get_name() : std::string(), c.group ? c.group : "");
  }
  // Pressing the pressed button keeps it pressed.
  panel->mode_button(Mode::OFF)->press();
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));

  // Refused modes fall back to OFF, and the panel shows MANUAL CONTROL with the refusal.
  struct Refusal {
    Mode mode;
    const char* status;
  } refusals[] = {{Mode::FOLLOW, "NO TARGET"}, {Mode::WAYPOINT, "NO WAYPOINT SET"}, {Mode::ROUTE, "NO ROUTE DEFINED"}};
  panel->mode_button(Mode::PATROL)->press();
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.status);
    announced.clear();
    panel->mode_button(r.mode)->press();
    EXPECT_EQ(pilot->current_mode, Mode::OFF);
    EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));
    EXPECT_EQ(panel->get_visible_settings(), nullptr);
    EXPECT_EQ(label("Status")->text, r.status);
    EXPECT_EQ(announced, (std::vector<Mode>{r.mode}));
  }

  // A mode set elsewhere (a typed command) moves the buttons too.
  pilot->set_mode(Mode::HOLD_POSITION);
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::HOLD_POSITION}));
  EXPECT_EQ(label("Status")->text, "HOLDING POSITION");
  panel->get_box()->find_child_as<vz::Button>("DisengageButton", true)->press();
  EXPECT_EQ(pilot->current_mode, Mode::OFF);
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));
  EXPECT_EQ(sounds->ui, (std::vector<std::string>{"ui_click"}));
}

TEST_F(Autopilot, SettingsTravelWithTheMode) {
  panel->initialize(pilot);
  auto* patrol = panel->get_box()->find_child_as<vz::Control>("PatrolSettings", true);
  patrol->find_child_as<vz::HSlider>("SpeedSlider", true)->set_value(50);
  patrol->find_child_as<vz::HSlider>("RadiusSlider", true)->set_value(800);
  panel->mode_button(Mode::PATROL)->press();
  EXPECT_DOUBLE_EQ(pilot->settings()["patrol_speed"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(pilot->settings()["patrol_radius"].get<double>(), 800.0);
  // The running mode again: settings are not applied.
  patrol->find_child_as<vz::HSlider>("RadiusSlider", true)->set_value(300);
  panel->mode_button(Mode::PATROL)->press();
  EXPECT_DOUBLE_EQ(pilot->settings()["patrol_radius"].get<double>(), 800.0);

  // The waypoint form flies to the typed point.
  auto* x = panel->get_box()->find_child_as<vz::SpinBox>("XCoord", true);
  auto* z = panel->get_box()->find_child_as<vz::SpinBox>("ZCoord", true);
  x->get_line_edit()->set_text("1234");
  x->apply_text();
  z->set_value(-20000);
  EXPECT_DOUBLE_EQ(x->get_value(), 1230.0);
  EXPECT_DOUBLE_EQ(z->get_value(), -10000.0);
  panel->get_box()->find_child_as<vz::Button>("SetWaypointBtn", true)->press();
  EXPECT_EQ(pilot->current_mode, Mode::WAYPOINT);
  EXPECT_EQ(pilot->get_waypoint(), glm::vec3(1230, 0, -10000));

  // Route: ADD records where the ship is; the count follows.
  own->position = {40, 0, 50};
  panel->mode_button(Mode::ROUTE)->press();  // refused: no route yet
  panel->mode_button(Mode::ROUTE)->press();
  auto* route = panel->get_box()->find_child_as<vz::Control>("RouteSettings", true);
  route->find_child_as<vz::Button>("AddWaypointBtn", true)->press();
  EXPECT_EQ(label("WaypointCount")->text, "Waypoints: 1");
  EXPECT_EQ(pilot->get_route_waypoints().front(), glm::vec3(40, 0, 50));
  route->find_child_as<vz::Button>("LoopToggle", true)->press();
  EXPECT_FALSE(pilot->settings()["route_loop"].get<bool>());
  route->find_child_as<vz::Button>("ClearRouteBtn", true)->press();
  EXPECT_EQ(label("WaypointCount")->text, "Waypoints: 0");
  EXPECT_EQ(sounds->ui.size(), 3u);

  // Out of the scene, ADD adds nothing and plays nothing.
  auto away = tree.get_root()->remove_child(own);
  route->find_child_as<vz::Button>("AddWaypointBtn", true)->press();
  EXPECT_TRUE(pilot->get_route_waypoints().empty());
  EXPECT_EQ(sounds->ui.size(), 3u);
  tree.get_root()->add_child(std::move(away));
}

TEST_F(Autopilot, TargetListsAreNearestFirstWithinRangeAndChooseTheTarget) {
  auto* far = ship({0, 0, 900}, "Far");
  ship({0, 0, 1100}, "OutOfRange");
  auto* near = ship({300, 0, 0}, "Near");
  body("planets", {0, 0, 1500}, "Planet");
  body("stations", {-600, 0, 0}, "Station");
  body("planets", {2500, 0, 0}, "Remote");
  panel->initialize(pilot);

  panel->mode_button(Mode::FOLLOW)->press();
  auto* follow = list("FollowSettings");
  ASSERT_EQ(follow->get_item_count(), 2);
  EXPECT_EQ(follow->get_item_text(0), "Near (300m)");
  EXPECT_EQ(follow->get_item_text(1), "Far (900m)");
  // The list shows the nearest as chosen, so the autopilot follows it.
  EXPECT_EQ(follow->get_selected(), 0);
  EXPECT_EQ(pilot->target.get(), near);
  EXPECT_EQ(pilot->current_mode, Mode::FOLLOW);
  EXPECT_EQ(label("Target")->text, "Target: Near");

  // Picking an entry hands that object over.
  choose(follow, 1);
  EXPECT_EQ(pilot->target.get(), far);
  EXPECT_EQ(label("Status")->text, "TARGET: Far");

  panel->mode_button(Mode::ORBIT)->press();
  auto* orbit = list("OrbitSettings");
  ASSERT_EQ(orbit->get_item_count(), 2);
  EXPECT_EQ(orbit->get_item_text(0), "Station (600m)");
  EXPECT_EQ(orbit->get_item_text(1), "Planet (1500m)");
  EXPECT_EQ(pilot->current_mode, Mode::ORBIT);
  EXPECT_EQ(pilot->target.get()->get_name(), "Station");

  // Back to FOLLOW: the station is no ship, so the nearest ship is chosen again.
  panel->mode_button(Mode::FOLLOW)->press();
  EXPECT_EQ(pilot->target.get(), near);
  choose(list("FollowSettings"), 1);
  EXPECT_EQ(pilot->target.get(), far);
  EXPECT_EQ(list("FollowSettings")->get_selected(), 1);
  // Opening the console shows the list again but keeps a target gone out of its range.
  far->position = {0, 0, 1200};
  panel->refresh();
  EXPECT_EQ(list("FollowSettings")->get_item_count(), 1);
  EXPECT_EQ(pilot->target.get(), far);
  far->position = {0, 0, 900};
  // An entry whose object has gone since chooses nothing.
  near->queue_free();
  frames(1);
  choose(list("FollowSettings"), 0);
  EXPECT_EQ(pilot->target.get(), far);
  // A target that goes away clears the target line.
  far->queue_free();
  frames(2);
  EXPECT_EQ(pilot->current_mode, Mode::OFF);
  EXPECT_EQ(label("Status")->text, "TARGET LOST");
  EXPECT_EQ(label("Target")->text, "Target: None");
  EXPECT_EQ(pressed(), (std::vector<Mode>{Mode::OFF}));

  // With nothing in range the list is empty and FOLLOW is refused.
  panel->mode_button(Mode::FOLLOW)->press();
  EXPECT_EQ(list("FollowSettings")->get_item_count(), 0);
  EXPECT_EQ(pilot->current_mode, Mode::OFF);
  EXPECT_EQ(label("Target")->text, "Target: None");
}

}  // namespace
