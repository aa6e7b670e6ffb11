// A dogfight in open space as the pilot sees it: two ships trading bullets of
// every level, a bomb, a thor and a rocket in flight, a bomb's fireball and
// a bullet's flash going off.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/image.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/effects/bullet_hit.h"
#include "scripts/effects/explosion.h"
#include "scripts/game/arena.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/projectile.h"
#include "scripts/projectiles/rocket.h"
#include "scripts/projectiles/thor.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

constexpr double FRAME = 1.0 / 60.0;

vz::Variant vec(const glm::vec3& v) { return vz::Variant{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// An arena with two ships out in it, and shots placed as if fired.
class Dogfight {
 public:
  Dogfight() {
    tree.os().quiet = true;
    tree.os().window_size = {1280, 720};
    tree.random().seed(11);
  }

  void build() {
    game::register_all_scenes(tree.scenes());
    auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
    arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  }

  game::BaseShip* ship(int player, int team, glm::vec3 at, float heading) {
    auto s = std::unique_ptr<game::BaseShip>(
        static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(team)).release()));
    s->player_id = player;
    s->team = team;
    // Plain boxes without the team ring: this view is about the shots, and a
    // model's lit hull or the ring would colour the glow measured around them.
    auto root = std::make_unique<vz::MeshInstance>("ShipMesh", vz::Mesh::box({2.0f, 1.0f, 3.0f}),
                                                   vz::Material::make({0.6f, 0.6f, 0.7f, 1.0f}));
    root->add_child(std::make_unique<vz::Node3D>("Plain"));
    s->add_child(std::move(root));
    game::BaseShip* raw = arena->add_player(std::move(s));
    if (auto* ring = dynamic_cast<vz::Node3D*>(raw->find_child("TeamMarker", false))) ring->visible = false;
    raw->is_docked = false;
    raw->is_initialized = true;
    raw->set_global_position(at);
    raw->physics->rotation_angle = heading;
    raw->rotation.y = -heading;
    return raw;
  }

  // A shot that left its gun `age` seconds ago and is now at `now`.
  vz::Node* fire(const char* scene, const game::BaseShip& from, glm::vec3 now, glm::vec3 dir, float speed,
                 double age, int level = 1) {
    auto node = tree.scenes().instantiate(scene);
    auto* p = dynamic_cast<game::PropertyTarget*>(node.get());
    if (!p) return nullptr;
    dir = glm::normalize(dir);
    p->set_property("position", vec(now - dir * speed * static_cast<float>(age)));
    p->set_property("direction", vec(dir));
    p->set_property("owner_id", from.player_id);
    p->set_property("owner_team", from.team);
    p->set_property("level", level);
    return arena->add_projectile(std::move(node));
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      driver.begin_frame(tree);
      tree.step(FRAME);
      driver.draw(tree);
    }
  }

  SceneTree tree;
  WindowDriver driver;
  game::Arena* arena = nullptr;
};

// Window pixel of a point in the arena, for the top-down camera.
glm::ivec2 on_screen(const Camera3D& cam, glm::vec3 world, int w, int h) {
  glm::mat4 view = glm::inverse(cam.get_global_transform());
  glm::mat4 proj = glm::perspective(glm::radians(cam.fov), static_cast<float>(w) / h, cam.near_plane, cam.far_plane);
  glm::vec4 clip = proj * view * glm::vec4(world, 1.0f);
  glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return {static_cast<int>((ndc.x * 0.5f + 0.5f) * w), static_cast<int>((0.5f - ndc.y * 0.5f) * h)};
}

TEST(ShotsView, BulletsBombThorRocketAndExplosionsGlowBetweenTwoShips) {
  Dogfight v;
  VZ_REQUIRE_WINDOW(v.driver, v.tree);
  v.build();
  // Open space well away from the stations; the camera sits over our ship.
  const glm::vec3 me_at(1200.0f, 0.0f, 800.0f);
  const glm::vec3 foe_at = me_at + glm::vec3(130.0f, 0.0f, -35.0f);
  const glm::vec3 line = glm::normalize(foe_at - me_at);
  const glm::vec3 side = glm::vec3(-line.z, 0.0f, line.x);
  const float heading = std::atan2(line.x, -line.z);
  game::BaseShip* me = v.ship(1, 1, me_at, heading);
  game::BaseShip* foe = v.ship(2, 2, foe_at, heading + glm::pi<float>());
  v.arena->set_local_player(me);
  v.arena->_camera_zoom_offset = -60.0f;
  v.frames(20);

  // Shots fired a few frames before the picture, so trails have grown as in
  // play. Each side's stream runs a little off the other's so they pass.
  const double age = 8 * FRAME;
  struct Shot {
    int level;
    float along;  // of the way from us to the foe
    float off;
  };
  const Shot bullets[] = {{1, 0.25f, 4.0f}, {3, 0.6f, 4.0f}, {2, 0.4f, -6.0f}, {4, 0.75f, -6.0f}};
  std::vector<NodeRef<Node3D>> flying;
  for (const Shot& s : bullets) {
    const bool ours = s.level % 2 == 1;
    const glm::vec3 at = me_at + (foe_at - me_at) * s.along + side * s.off;
    vz::Node* b = v.fire(game::Bullet::SCENE, ours ? *me : *foe, at, ours ? line : -line, 800.0f, age, s.level);
    ASSERT_NE(b, nullptr);
    flying.emplace_back(static_cast<Node3D*>(b));
  }
  vz::Node* bomb = v.fire(game::Bomb::SCENE, *foe, me_at + glm::vec3(60.0f, 0.0f, 30.0f),
                          glm::vec3(-1.0f, 0.0f, -0.4f), 400.0f, age, 3);
  vz::Node* thor = v.fire(game::Thor::SCENE, *me, me_at + glm::vec3(-60.0f, 0.0f, 55.0f),
                          glm::vec3(-1.0f, 0.0f, 0.6f), 1200.0f, age);
  vz::Node* rocket = v.fire(game::Rocket::SCENE, *foe, me_at + glm::vec3(45.0f, 0.0f, -55.0f),
                            glm::vec3(-1.0f, 0.0f, 0.8f), 500.0f, age);
  ASSERT_TRUE(bomb && thor && rocket);
  NodeRef<Node3D> bomb_ref(static_cast<Node3D*>(bomb)), thor_ref(static_cast<Node3D*>(thor)),
      rocket_ref(static_cast<Node3D*>(rocket));
  // A bomb that went off out on the left, and a bullet that found the foe.
  v.frames(2);
  vz::Node* box = v.arena->get_node("Projectiles");
  const glm::vec3 blast = me_at + glm::vec3(-110.0f, 0.0f, -50.0f);
  ASSERT_NE(game::Explosion::spawn(box, blast, game::Bomb::explosion_size(2)), nullptr);
  v.frames(3);
  const glm::vec3 hit = foe_at - line * 5.0f;
  ASSERT_NE(game::BulletHit::spawn(box, hit, game::Bullet::level_color(3)), nullptr);
  v.frames(3);

  Image shot = v.driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_shots.png")));
  ASSERT_EQ(shot.width, 1280);
  ASSERT_EQ(shot.height, 720);
  EXPECT_GT(v.driver.renderer()->get_stats().draw_calls, 15);  // of what lies in view
  const Camera3D& cam = *v.arena->get_camera();
  auto box_at = [&](glm::vec3 world, int r, auto match) {
    glm::ivec2 c = on_screen(cam, world, shot.width, shot.height);
    return gl_support::region(shot, c.x - r, c.y - r, 2 * r, 2 * r, match);
  };
  auto all = [](glm::vec4) { return true; };
  auto hot = [](glm::vec4 c) { return c.r + c.g + c.b > 2.4f; };

  // Every slug is a white-hot bolt, big enough to be seen in the few frames
  // it takes to cross the view (a slug a few pixels long went unseen), whose
  // glow has its level's colour: the light it adds over the nearby sky
  // points nearest that level's hue.
  for (size_t i = 0; i < flying.size(); ++i) {
    const Shot& s = bullets[i];
    ASSERT_TRUE(flying[i]) << "level " << s.level << " bullet ended in flight";
    const glm::vec3 at = flying[i]->get_global_position();
    EXPECT_GE(box_at(at, 12, hot).matching, 120) << "level " << s.level;
    // The sky beside its own stream, away from the other one.
    const glm::vec3 sky = at + side * (s.off > 0 ? 20.0f : -20.0f);
    const glm::vec3 glow = box_at(at, 12, all).mean - box_at(sky, 12, all).mean;
    ASSERT_GT(glm::length(glow), 0.03f) << "level " << s.level;
    int closest = 0;
    float best = -2.0f;
    for (int l = 1; l <= 4; ++l) {
      const float cos = glm::dot(glm::normalize(glow), glm::normalize(game::Bullet::level_color(l)));
      if (cos > best) best = cos, closest = l;
    }
    EXPECT_EQ(closest, s.level) << "glow " << glow.r << " " << glow.g << " " << glow.b;
  }
  // The bomb and the rocket burn orange; the thor is a long white-hot bolt
  // in a violet glow.
  auto warm = [](glm::vec4 c) { return c.r > 0.7f && c.g > 0.3f && c.b < c.r - 0.2f; };
  ASSERT_TRUE(bomb_ref && rocket_ref && thor_ref);
  EXPECT_GT(box_at(bomb_ref->get_global_position(), 14, warm).matching, 300);
  EXPECT_GT(box_at(rocket_ref->get_global_position(), 20, warm).matching, 15);
  EXPECT_GT(box_at(thor_ref->get_global_position(), 80, hot).matching, 5000);
  auto violet = [](glm::vec4 c) { return c.b > 0.5f && c.b > c.g + 0.05f; };
  EXPECT_GT(box_at(thor_ref->get_global_position(), 120, violet).matching, 2000);
  // The fireball is a wide warm, bright patch; the hit flashes in the
  // striking bullet's yellow on the foe's hull.
  EXPECT_GT(box_at(blast, 45, warm).matching, 300);
  EXPECT_GT(box_at(blast, 45, hot).matching, 500);
  auto yellow = [](glm::vec4 c) { return c.r > 0.12f && c.r > c.b + 0.06f && c.g > c.b + 0.03f; };
  EXPECT_GT(box_at(hit, 20, hot).matching, 20);
  EXPECT_GT(box_at(hit, 20, yellow).matching, 120);
  // Still space around it all.
  auto dark = [](glm::vec4 c) { return c.r + c.g + c.b < 0.06f; };
  EXPECT_GT(gl_support::region(shot, 0, 0, 1280, 720, dark).matching, 50000);
}

}  // namespace
