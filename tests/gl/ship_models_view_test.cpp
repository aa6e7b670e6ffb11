// The eight ship types as their models, side by side, and a fight in the
// arena between model ships of both teams.
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/world_environment.h"
#include "engine/render/directional_light.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

using gl_support::frames;

TEST(ShipModelsView, EightTypesSideBySide) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto env = std::make_unique<WorldEnvironment>();
  env->background_color = {0.01f, 0.01f, 0.03f, 1.0f};
  env->ambient_color = glm::vec3(0.25f);
  tree.get_root()->add_child(std::move(env));
  // Looking down at the two rows from the stern side, a little slanted, so
  // both the outline and the height of each model show.
  auto cam = std::make_unique<Camera3D>();
  cam->projection = Camera3D::Projection::ORTHOGONAL;
  cam->size = 520.0f;
  cam->position = {0.0f, 900.0f, 380.0f};
  cam->current = true;
  Camera3D* camera = tree.get_root()->add_child(std::move(cam));
  camera->look_at({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
  auto sun = std::make_unique<DirectionalLight>();
  sun->rotation = {-glm::half_pi<float>() * 0.7f, 0.5f, 0.0f};
  sun->energy = 1.2f;
  tree.get_root()->add_child(std::move(sun));

  std::vector<game::BaseShip*> ships;
  for (int id = 1; id <= 8; ++id) {
    auto s = std::make_unique<game::BaseShip>("Ship" + std::to_string(id));
    s->ship_id = id;
    s->ship_data = game::ShipData::get_by_id(id);
    s->team = id <= 4 ? 1 : 2;
    const int col = (id - 1) % 4, row = (id - 1) / 4;
    s->position = {-345.0f + 230.0f * col, 0.0f, -120.0f + 240.0f * row};
    ships.push_back(tree.get_root()->add_child(std::move(s)));
  }
  frames(tree, driver, 10);
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_ship_models.png")));
  // Every model covers its own patch of the screen in its own colours.
  auto lit = [](glm::vec4 c) { return c.r + c.g + c.b > 0.2f; };
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(id);
    const int col = (id - 1) % 4, row = (id - 1) / 4;
    auto patch = gl_support::region(shot, 40 + 300 * col, 40 + 340 * row, 300, 320, lit);
    EXPECT_GT(patch.matching, 1500);
  }
  // Each type costs a handful of draws, not one per part.
  EXPECT_LT(driver.renderer()->get_stats().draw_calls, 300);  // the parts alone are 533
}

TEST(ShipModelsView, DogfightInTheArena) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(11);
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  auto ship = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(1)).release()));
  ship->player_id = 1;
  ship->team = 1;
  game::BaseShip* me = ship.get();
  ASSERT_TRUE(arena->spawn_ship_docked(ship, 1));
  arena->set_local_player(me);
  me->launch_from_dock();
  const glm::vec3 here = me->get_global_position() + glm::vec3(0.0f, 0.0f, -150.0f);
  me->set_global_position(here);
  // Seven others of every other type around the pilot, both teams, all
  // turning and firing their engines.
  for (int id = 2; id <= 8; ++id) {
    auto other = std::unique_ptr<game::BaseShip>(
        static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(id)).release()));
    other->player_id = id;
    other->team = id % 2 + 1;
    other->is_docked = false;
    other->is_initialized = true;
    const float a = 6.2831853f * static_cast<float>(id) / 7.0f;
    other->position = here + glm::vec3(std::cos(a) * 260.0f, 0.0f, std::sin(a) * 160.0f);
    game::BaseShip* raw = arena->add_player(std::move(other));
    raw->physics->rotation_angle = a + 1.5f;
    raw->input_thrust = 1.0f;
    raw->input_rotation = id % 2 ? 0.4f : -0.4f;
  }
  me->input_thrust = 1.0f;
  arena->_camera_zoom_offset = 250.0f;  // wide enough to hold the whole fight
  frames(tree, driver, 45);
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_dogfight.png")));
  auto lit = [](glm::vec4 c) { return c.r + c.g + c.b > 0.25f; };
  EXPECT_GT(gl_support::region(shot, 0, 0, 1280, 720, lit).matching, 20000);
  int models = 0;
  for (vz::Node* n : tree.get_nodes_in_group("ships"))
    if (auto* s = dynamic_cast<game::BaseShip*>(n); s && s->mesh && s->mesh->get_child_count() > 0) ++models;
  EXPECT_EQ(models, 8);
}

}  // namespace
