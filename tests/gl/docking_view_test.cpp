// The local ship at its station in the arena: started up, spinning its
// engines up with the lights on, then flying with the HUD's RPM gauge up.
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/ui/control.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/hud.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

using gl_support::frames;

// Gives the filled share of the RPM bar, from 0 for empty to 1 for full. A missing HUD, fill or
// bar, or a bar without width, gives -1, so a failed lookup can't pass for an empty gauge in the
// checks below.
float rpm_fill(game::Arena* arena) {
  auto* hud = arena->get_hud();
  auto* fill = hud ? hud->get_node_as<Control>("GaugesPanel/RPMBar/RPMFill") : nullptr;
  auto* bar = fill ? dynamic_cast<Control*>(fill->get_parent()) : nullptr;
  return bar && bar->size.x > 0.0f ? fill->size.x / bar->size.x : -1.0f;
}

TEST(DockingView, StartUpSpinUpAndFlightWithTheRpmGauge) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(5);
  game::add_default_input_actions(tree.input());
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  auto made = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(1)).release()));
  made->player_id = 1;
  made->team = 1;
  made->is_local_player = true;
  // The plain pointer is taken while `made` still holds the ship; the rest of the test works
  // through it.
  game::BaseShip* ship = made.get();
  ASSERT_TRUE(arena->spawn_ship_docked(made, 1));
  arena->set_local_player(ship);
  ASSERT_TRUE(ship->is_docked);
  arena->_camera_zoom_offset = -60.0f;  // close enough to see the lights

  game::ShipInitializationSystem* init = ship->init_system.get();
  // A constant roll keeps chance out of the start-up.
  init->roll_source = [] { return 0.99; };
  ship->start_initialization();
  // At most 240 steps of 0.25 s, so 60 s of game time; a start-up that never finishes ends the
  // loop and fails the assertion after it.
  for (int i = 0; i < 4 * 60 && !ship->is_initialized; ++i) {  // long frames: nothing is drawn yet
    if (init->can_advance_stage()) init->advance_to_next_stage();
    tree.step(0.25);
  }
  ASSERT_TRUE(ship->is_initialized);
  ASSERT_TRUE(ship->request_undock());
  frames(tree, driver, 60);  // one second into the spin-up
  EXPECT_TRUE(ship->is_docked);
  EXPECT_EQ(ship->nav_lights->get_state(), game::NavigationLightSystem::ACTIVE);
  EXPECT_NE(arena->get_launch_prompt(), nullptr);
  // The tolerance is a share of the bar's width, not an RPM value.
  EXPECT_NEAR(rpm_fill(arena), 400.0f / ship->get_max_engine_rpm(), 0.01f);
  Image spin = driver.read_pixels();
  ASSERT_TRUE(spin.save_png(gl_support::screenshot_path("virivezir_undock_spin_up.png")));

  // These 70 frames follow the 60 above: the ship must still be docked at frame 60 and be off by
  // frame 130.
  frames(tree, driver, 70);
  ASSERT_FALSE(ship->is_docked);
  EXPECT_EQ(arena->get_launch_prompt(), nullptr);
  ship->input_thrust = 1.0f;
  tree.input().action_press("thrust");
  frames(tree, driver, 60);
  EXPECT_GT(ship->get_engine_rpm(), 3000.0f);
  // The gauge is compared with the RPM read after the last frame, and the check above rules out a
  // match at low revs.
  EXPECT_NEAR(rpm_fill(arena), ship->get_engine_rpm() / ship->get_max_engine_rpm(), 0.02f);
  Image flight = driver.read_pixels();
  ASSERT_TRUE(flight.save_png(gl_support::screenshot_path("virivezir_undocked_flight.png")));
}

}  // namespace
