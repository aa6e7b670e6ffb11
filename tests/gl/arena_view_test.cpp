// The arena as a pilot first sees it: the view over a ship docked at its
// team's station, with the planets below, the star field and the glow.
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/world/docking_station.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

TEST(ArenaView, DockedShipAtItsStationWithPlanetsStarsAndGlow) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(7);
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  auto ship = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(1)).release()));
  ship->player_id = 1;
  ship->team = 1;
  game::BaseShip* raw = ship.get();
  ASSERT_TRUE(arena->spawn_ship_docked(ship, 1));
  ASSERT_TRUE(raw->is_docked);
  arena->set_local_player(raw);
  // Zoomed in on the station, as a pilot waiting for launch sees it.
  arena->_camera_zoom_offset = -100.0f;
  for (int i = 0; i < 30; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_arena.png")));
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);

  // The ship sits just off the centre of the view, at its slot: the docked
  // ship and the station around it are drawn there, not empty space.
  auto lit = [](glm::vec4 c) { return c.r + c.g + c.b > 0.25f; };
  auto centre = gl_support::region(shot, 640 - 80, 360 - 80, 160, 160, lit);
  EXPECT_GT(centre.matching, 600);
  // Glow: the station's green beacon and slot lights bloom.
  auto green = [](glm::vec4 c) { return c.g > 0.35f && c.g > c.r * 1.3f && c.g > c.b; };
  EXPECT_GT(gl_support::region(shot, 0, 0, 1280, 720, green).matching, 150);
  // Planets below fill a good part of the frame in their blues and greens.
  auto planet = [](glm::vec4 c) { return c.b > 0.2f && c.b > c.r; };
  EXPECT_GT(gl_support::region(shot, 0, 0, 1280, 720, planet).matching, 20000);
  // Not a flat picture: light and dark parts, stars on black.
  auto whole = gl_support::region(shot, 0, 0, 1280, 720, [](glm::vec4) { return true; });
  EXPECT_GT(whole.stddev, 0.05f);
  auto dark = [](glm::vec4 c) { return c.r + c.g + c.b < 0.06f; };
  EXPECT_GT(gl_support::region(shot, 0, 0, 1280, 720, dark).matching, 50000);
  EXPECT_GT(driver.renderer()->get_stats().draw_calls, 10);  // of what lies in view
}

}  // namespace
