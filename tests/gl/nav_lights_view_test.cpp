// A ship's navigation lights as seen from above: red to port, green to
// starboard, the beacon and strobes over a grey hull plate.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/camera3d.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/world_environment.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

TEST(NavLightsView, PortRedStarboardGreenOverTheHull) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {640, 360};
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto env = std::make_unique<WorldEnvironment>();
  env->background_color = {0.0f, 0.0f, 0.0f, 1.0f};
  env->ambient_color = glm::vec3(0.05f);
  env->glow_enabled = false;
  tree.get_root()->add_child(std::move(env));
  auto cam = std::make_unique<Camera3D>();
  cam->projection = Camera3D::Projection::ORTHOGONAL;
  cam->size = 9.0f;
  cam->position = {0.0f, 50.0f, 0.0f};
  cam->rotation = {-glm::half_pi<float>(), 0.0f, 0.0f};
  cam->current = true;
  tree.get_root()->add_child(std::move(cam));
  auto ship = std::make_unique<Node3D>("Ship");
  auto* hull = ship->add_child(std::make_unique<MeshInstance>(
      "Hull", Mesh::box({12.0f, 0.2f, 7.0f}), Material::make({0.7f, 0.7f, 0.7f, 1.0f})));
  hull->position = {0.0f, -0.6f, 0.0f};
  auto* lights = ship->add_child(std::make_unique<game::NavigationLightSystem>());
  tree.get_root()->add_child(std::move(ship));
  lights->activate_lights();

  for (int i = 0; i < 20; ++i) {  // ends 1/3 s in: beacon dark, strobes between flashes
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_nav_lights.png")));

  // 360 pixels span 9 units: the side lights at x = -2 and 2 sit 80 pixels
  // either side of the centre.
  auto red = [](glm::vec4 c) { return c.r > 0.25f && c.r > 2.0f * c.g; };
  auto green = [](glm::vec4 c) { return c.g > 0.25f && c.g > 2.0f * c.r; };
  EXPECT_GT(gl_support::region(shot, 320 - 80 - 30, 150, 60, 60, red).matching, 500);
  EXPECT_GT(gl_support::region(shot, 320 + 80 - 30, 150, 60, 60, green).matching, 500);
  EXPECT_EQ(gl_support::region(shot, 320 - 80 - 30, 150, 60, 60, green).matching, 0);
  EXPECT_EQ(gl_support::region(shot, 320 + 80 - 30, 150, 60, 60, red).matching, 0);
  auto white = [](glm::vec4 c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; };
  EXPECT_EQ(gl_support::region(shot, 320 - 30, 100 - 30, 60, 60, white).matching, 0);

  // 1.517 s in: the first flash of the next strobe pair lights the bow white.
  for (int i = 20; i < 91; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  Image flash = driver.read_pixels();
  ASSERT_TRUE(flash.save_png(gl_support::screenshot_path("virivezir_nav_lights_strobe.png")));
  EXPECT_GT(gl_support::region(flash, 320 - 30, 100 - 30, 60, 60, white).matching, 300);
}

}  // namespace
