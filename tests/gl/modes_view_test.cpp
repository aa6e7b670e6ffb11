// The team modes and hazards as a pilot sees them from above: both flags at
// their bases, three zones (one blue, one contested, one turning red), a star
// and a black hole with its disk.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/world_environment.h"
#include "engine/render/directional_light.h"
#include "engine/render/camera3d.h"
#include "scripts/cosmic/black_hole.h"
#include "scripts/cosmic/star.h"
#include "scripts/game_modes/ctf_mode.h"
#include "scripts/game_modes/turf_mode.h"
#include "scripts/register_scenes.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

TEST(ModesView, FlagsZonesStarAndBlackHole) {
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().window_size = {1280, 720};
  tree.random().seed(11);
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  game::register_all_scenes(tree.scenes());

  auto* field = tree.get_root()->add_child(std::make_unique<Node3D>("Field"));
  auto world = std::make_unique<WorldEnvironment>();
  world->background_color = {0.0f, 0.0f, 0.012f, 1.0f};
  world->ambient_color = {0.15f, 0.16f, 0.22f};
  world->glow_enabled = true;
  field->add_child(std::move(world));
  auto key = std::make_unique<DirectionalLight>("Key");
  key->rotation = {-1.05f, 0.5f, 0.0f};
  field->add_child(std::move(key));
  auto cam = std::make_unique<Camera3D>("Camera");
  cam->position = {0.0f, 120.0f, 0.0f};
  cam->rotation = {-glm::half_pi<float>(), 0.0f, 0.0f};
  cam->fov = 70.0f;
  cam->current = true;
  field->add_child(std::move(cam));

  auto* ctf = tree.get_root()->add_child(std::make_unique<game::CTFMode>());
  ctf->setup(field, {-40.0f, 0.0f, -40.0f}, {40.0f, 0.0f, -40.0f});
  auto* turf = tree.get_root()->add_child(std::make_unique<game::TurfMode>());
  turf->setup(field, {{-55.0f, 0.0f, 35.0f}, {0.0f, 0.0f, 35.0f}, {55.0f, 0.0f, 35.0f}});
  turf->apply_sync_state(Variant::parse(
      R"({"zones": [{"id": 0, "owner": 1, "progress": -100, "contested": false},
                    {"id": 1, "owner": 0, "progress": 0, "contested": true},
                    {"id": 2, "owner": 0, "progress": 60, "contested": false}]})"));

  auto star = std::make_unique<game::Star>("Star");
  star->star_radius = 14.0f;
  star->position = {-125.0f, -10.0f, -25.0f};
  field->add_child(std::move(star));
  auto hole = game::BlackHole::build_scene();
  hole->position = {120.0f, -5.0f, -20.0f};
  hole->scale = glm::vec3(0.4f);
  field->add_child(std::move(hole));

  for (int i = 0; i < 30; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_modes.png")));

  // Columns of the view: x = 640 + world x * (360 / (120 * tan 35)).
  const float px = 360.0f / (120.0f * 0.7002f);
  auto at = [&](float wx, float wz) { return glm::ivec2(640 + static_cast<int>(wx * px), 360 + static_cast<int>(wz * px)); };
  auto blue = [](glm::vec4 c) { return c.b > 0.45f && c.b > c.r * 1.5f; };
  auto red = [](glm::vec4 c) { return c.r > 0.45f && c.r > c.b * 1.5f; };
  // Each team's banner in its own colour at its base.
  const glm::ivec2 f1 = at(-40.0f, -40.0f), f2 = at(40.0f, -40.0f);
  EXPECT_GT(gl_support::region(shot, f1.x - 10, f1.y - 40, 60, 60, blue).matching, 40);
  EXPECT_GT(gl_support::region(shot, f2.x - 10, f2.y - 40, 60, 60, red).matching, 40);
  // The blue zone's ground glows blue; the zone turning red has a reddish ring.
  const glm::ivec2 z0 = at(-55.0f, 35.0f), z2 = at(55.0f, 35.0f);
  EXPECT_GT(gl_support::region(shot, z0.x - 40, z0.y - 40, 80, 80, blue).matching, 300);
  EXPECT_GT(gl_support::region(shot, z2.x - 70, z2.y - 70, 140, 140, red).matching, 40);
  // The star is bright; the black hole's disk glows violet around a dark core.
  const glm::ivec2 s = at(-125.0f, -25.0f), h = at(120.0f, -20.0f);
  auto bright = [](glm::vec4 c) { return c.r > 0.85f && c.g > 0.75f; };
  EXPECT_GT(gl_support::region(shot, s.x - 40, s.y - 40, 80, 80, bright).matching, 300);
  auto violet = [](glm::vec4 c) { return c.r > 0.3f && c.b > 0.3f && c.g < c.b * 0.8f; };
  EXPECT_GT(gl_support::region(shot, h.x - 60, h.y - 60, 120, 120, violet).matching, 200);
}

}  // namespace
