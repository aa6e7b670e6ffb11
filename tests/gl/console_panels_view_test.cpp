// The full cockpit console over a live arena: a flying ship with engines,
// hull, alerts and autopilot, another ship and a station within range, and
// every flight panel bound to the local ship. Switching an engine off on its
// panel halves the thrust; a hull hit shows on the hull page and starts the
// alarm.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/label.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/components/console_alarm_system.h"
#include "scripts/ui/ship_console/autopilot_panel.h"
#include "scripts/ui/ship_console/command_input.h"
#include "scripts/ui/ship_console/engine_panel.h"
#include "scripts/ui/ship_console/ship_console.h"
#include "scripts/ui/ship_console/structural_panel.h"
#include "tests/gl/gl_support.h"
#include "tests/support/temp_dir.h"

using namespace vz;

namespace {

// A flying ship; it brings its own onboard systems.
game::BaseShip* flying_ship(SceneTree& tree, game::Arena* arena, int ship_id, int team, glm::vec3 pos) {
  auto ship = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(ship_id)).release()));
  ship->team = team;
  ship->player_id = ship_id;
  ship->position = pos;
  ship->is_docked = false;
  ship->is_initialized = true;
  return arena->add_player(std::move(ship));
}

// Whether two controls' rectangles overlap on the screen.
bool overlap(const Control* a, const Control* b) {
  const glm::vec2 pa = a->get_global_position(), sa = a->get_rect_size();
  const glm::vec2 pb = b->get_global_position(), sb = b->get_rect_size();
  return pa.x < pb.x + sb.x - 0.5f && pb.x < pa.x + sa.x - 0.5f && pa.y < pb.y + sb.y - 0.5f &&
         pb.y < pa.y + sa.y - 0.5f;
}

TEST(ConsolePanelsView, EveryPanelLiveOnTheLocalShip) {
  testing_support::TempUserDir user_dir;
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(5);
  game::add_default_input_actions(tree.input());
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());  // the console scene comes with its panels
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  tree.step(1.0 / 60.0);
  std::vector<Node3D*> stations = arena->get_stations_nearest_first(glm::vec3(0.0f));
  ASSERT_FALSE(stations.empty());
  const glm::vec3 c = stations.front()->get_global_position();

  game::BaseShip* own = flying_ship(tree, arena, 1, 1, c + glm::vec3(300, 0, 0));
  game::BaseShip* other = flying_ship(tree, arena, 3, 2, c + glm::vec3(500, 0, 150));
  other->set_physics_process(false);
  own->bullet_level = 2;
  own->rocket_count = 3;
  own->mine_count = 2;
  own->set_current_target(other);
  arena->set_local_player(own);
  auto* console = dynamic_cast<game::ShipConsole*>(arena->get_ship_console());
  ASSERT_NE(console, nullptr);
  console->open_console();

  auto* engines = own->find_child_as<game::EngineSystem>("EngineSystem", false);
  auto* hull = own->find_child_as<game::StructuralSystem>("StructuralSystem", false);
  auto* engine_panel = dynamic_cast<game::EnginePanel*>(console->panel_at("MainPanel/LeftPanel/EnginePanel"));
  auto* hull_panel = dynamic_cast<game::StructuralPanel*>(console->panel_at("MainPanel/LeftPanel/StructuralPanel"));
  auto* autopilot_panel = dynamic_cast<game::AutopilotPanel*>(console->panel_at("MainPanel/RightPanel/AutopilotPanel"));
  auto* command = dynamic_cast<game::CommandInput*>(console->panel_at("MainPanel/CenterPanel/CommandInput"));
  ASSERT_TRUE(engine_panel && hull_panel && autopilot_panel && command);

  // The pilot switches the port engine off on its panel: half the thrust.
  ASSERT_NE(engines, nullptr);
  ASSERT_NE(hull, nullptr);
  const float count = static_cast<float>(engines->get_all_engines().size());
  ASSERT_GE(count, 2.0f);
  engine_panel->engine_column(0)->get_node_as<CheckBox>("PowerToggle")->press();
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), (count - 1.0f) / count);
  EXPECT_EQ(engine_panel->total_thrust()->text, fmt::format("{:.0f}%", (count - 1.0f) / count * 100.0f));
  // A hull hit: the hull page follows and the alarm sounds at the console's level.
  const float armour = hull->get_segment_data(game::StructuralSystem::FORWARD).max_integrity;
  for (auto segment :
       {game::StructuralSystem::FORWARD, game::StructuralSystem::PORT, game::StructuralSystem::STARBOARD})
    hull->take_damage(0.7f * armour, "asteroid", segment);
  // FOLLOW picks the nearest ship from its list.
  autopilot_panel->mode_button(game::AutopilotSystem::AutopilotMode::FOLLOW)->press();
  EXPECT_EQ(own->find_child_as<game::AutopilotSystem>("AutopilotSystem", false)->target.get(), other);
  command->submit("status");
  // Reopened, the hull page lists the hits.
  console->close_console();
  console->open_console();
  own->input_thrust = 1.0f;

  for (int i = 0; i < 90; ++i) {
    const bool draw = i >= 60;
    if (draw) driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    if (draw) driver.draw(tree);
  }
  auto* alarm = console->find_child_as<game::ConsoleAlarmSystem>("ConsoleAlarmSystem", false);
  ASSERT_NE(alarm, nullptr);
  EXPECT_EQ(console->alarm_level, 1);
  EXPECT_EQ(alarm->get_alarm_level(), 1);
  EXPECT_TRUE(alarm->is_alarm_playing());

  // Past the safe speed the hull holds while the override is off; switched on
  // at the hull panel, the excess stresses it.
  hull->set_base_max_speed(1.0f);
  own->input_thrust = 1.0f;
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  ASSERT_GT(own->get_current_speed(), hull->get_max_safe_speed());
  const float before = hull->get_current_integrity();
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  EXPECT_FLOAT_EQ(hull->get_current_integrity(), before);
  hull_panel->override_toggle()->press();
  EXPECT_TRUE(hull->is_speed_override_enabled());
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  EXPECT_LT(hull->get_current_integrity(), before);
  hull_panel->override_toggle()->press();

  // Every panel lies inside the window and none covers another.
  std::vector<Control*> panels;
  for (const auto& slot : game::ShipConsole::PANEL_SLOTS) panels.push_back(console->panel_at(slot.path));
  panels.push_back(console->panel_at("MainPanel/CenterPanel/StatusDisplay"));
  for (std::size_t i = 0; i < panels.size(); ++i) {
    ASSERT_NE(panels[i], nullptr) << i;
    SCOPED_TRACE(panels[i]->get_name());
    EXPECT_TRUE(panels[i]->is_visible_in_tree());
    const glm::vec2 p = panels[i]->get_global_position(), s = panels[i]->get_rect_size();
    EXPECT_GE(p.x, 0.0f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(p.x + s.x, 1280.0f);
    EXPECT_LE(p.y + s.y, 720.0f - 28.0f);  // above the alert bar
    for (std::size_t j = i + 1; j < panels.size(); ++j)
      EXPECT_FALSE(overlap(panels[i], panels[j])) << panels[j]->get_name();
  }

  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_console_panels.png")));
  // The plates are drawn in metal, lighter than the dark command log beside them.
  auto none = [](glm::vec4) { return false; };
  const auto plate = gl_support::region(shot, 300, 330, 180, 50, none);
  const auto log = gl_support::region(shot, 560, 300, 300, 200, none);
  EXPECT_GT(plate.mean.g, 0.13f);
  EXPECT_GT(plate.mean.g, log.mean.g + 0.04f);
}

}  // namespace
