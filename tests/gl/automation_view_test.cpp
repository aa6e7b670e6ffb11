// Automation seen in the arena: one ship circling a docking station on the
// ORBIT autopilot, another cruising on the default "patrol_defend" script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/gl/gl_support.h"
#include "tests/support/temp_dir.h"

using namespace vz;

namespace {

// Builds a ship from its scene, sets its state before it joins the arena, and returns a pointer
// that the arena's tree keeps alive. The id picks the ship type and also serves as player id, so
// two ships in one arena need different ids.
game::BaseShip* flying_ship(SceneTree& tree, game::Arena* arena, int ship_id, int team, glm::vec3 pos, float heading) {
  auto ship = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(ship_id)).release()));
  ship->team = team;
  ship->player_id = ship_id;
  ship->position = pos;
  ship->is_docked = false;
  ship->is_initialized = true;
  // The wiring of onboard systems into the ship comes later: attach the two
  // the automation needs, as the ship's set-up will.
  ship->add_child(std::make_unique<game::AutopilotSystem>());
  ship->add_child(std::make_unique<game::ShipScriptManager>());
  // Ownership moves to the arena here and the local pointer becomes empty, so everything after
  // goes through raw.
  game::BaseShip* raw = arena->add_player(std::move(ship));
  raw->physics->rotation_angle = heading;
  // The lookup is by node name as well as type, and its result is used unchecked: the name must
  // match the one the system gives itself.
  raw->find_child_as<game::AutopilotSystem>("AutopilotSystem", false)->initialize(raw);
  raw->find_child_as<game::ShipScriptManager>("ShipScriptManager", false)->initialize(raw);
  return raw;
}

TEST(AutomationView, OrbitingShipAndScriptedShipInTheArena) {
  // Declared before the tree so that it is destroyed after it, and the folder outlasts whatever
  // scripts the ships keep there.
  testing_support::TempUserDir user_dir;
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(11);
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  tree.step(1.0 / 60.0);  // the arena builds its world
  std::vector<Node3D*> stations = arena->get_stations_nearest_first(glm::vec3(0.0f));
  ASSERT_FALSE(stations.empty());
  Node3D* station = stations.front();
  const glm::vec3 c = station->get_global_position();

  // Starts 120 from the station, 10 outside the circle it is told to fly, so the autopilot has to
  // close in by itself.
  game::BaseShip* orbiter = flying_ship(tree, arena, 1, 1, c + glm::vec3(120, 0, 0), 0.0f);
  auto* autopilot = orbiter->find_child_as<game::AutopilotSystem>("AutopilotSystem", false);
  autopilot->set_target(station);
  autopilot->set_mode(game::AutopilotSystem::AutopilotMode::ORBIT, {{"orbit_radius", 110.0}});

  game::BaseShip* scripted = flying_ship(tree, arena, 2, 2, c + glm::vec3(40, 0, 200), 0.0f);
  auto* scripts = scripted->find_child_as<game::ShipScriptManager>("ShipScriptManager", false);
  arena->set_local_player(orbiter);
  arena->_camera_zoom_offset = -80.0f;

  const glm::vec3 scripted_start = scripted->get_global_position();
  float closest = 1e9f, furthest = 0.0f;
  for (int i = 0; i < 60 * 8; ++i) {
    // The scripted ship sets off for the last seconds, so that both stay in view.
    if (i == 60 * 5) {
      ASSERT_EQ(scripts->execute_console_command({"run", "patrol_defend"}), "Script 'patrol_defend' running");
    }
    // Physics runs for all 480 frames, but only the last 30 are drawn; the picture needs no more,
    // and drawing is the slow part.
    const bool draw = i >= 60 * 8 - 30;
    if (draw) driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    if (draw) driver.draw(tree);
    // The first four seconds are left out while the orbit settles. The starting extremes are
    // chosen so that the first sample replaces both.
    if (i > 60 * 4) {
      float d = glm::length(orbiter->get_global_position() - c);
      closest = std::min(closest, d);
      furthest = std::max(furthest, d);
    }
  }
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_automation.png")));

  EXPECT_EQ(autopilot->get_status_text(), "ORBITING: " + station->get_name() + " (r=110m)");
  // Loose bounds around the radius of 110: the ship neither falls into the station nor drifts
  // away, but the orbit needn't be a perfect circle.
  EXPECT_GT(closest, 40.0f);
  EXPECT_LT(furthest, 260.0f);
  EXPECT_TRUE(scripts->is_script_running());
  EXPECT_FLOAT_EQ(scripted->input_thrust, 0.5f);
  // Measured from where the ship was placed, though the script flies it only for the last three of
  // the eight seconds.
  EXPECT_GT(glm::length(scripted->get_global_position() - scripted_start), 50.0f);

  // Both ships and the station are drawn around the view's centre.
  auto lit = [](glm::vec4 col) { return col.r + col.g + col.b > 0.25f; };
  // The square covers 160000 pixels, so 800 lit ones are half a percent: enough to tell drawn
  // objects from scattered stars.
  EXPECT_GT(gl_support::region(shot, 640 - 200, 360 - 200, 400, 400, lit).matching, 800);
  auto whole = gl_support::region(shot, 0, 0, 1280, 720, [](glm::vec4) { return true; });
  EXPECT_GT(whole.stddev, 0.05f);
}

}  // namespace
