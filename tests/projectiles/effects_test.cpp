/*
 * Steps the hit flash, the explosion and the warp tunnel through time and reads their child nodes
 * at chosen moments. Hits and explosions are spawned into the arena, animate themselves and
 * disappear; each is also tried with its scene removed, where simpler nodes take its place. The
 * warp tunnel is a lasting node driven by start, stop and exit calls, whose animations may overlap
 * and must not undo each other. Times are picked on either side of an animation's end, so changing
 * a duration in an effect shifts the expected values here.
 */
#include <variant>

#include "engine/audio/audio_player_3d.h"
#include "engine/os/platform.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/ui/color_rect.h"
#include "projectile_fixture.h"
#include "scripts/effects/camera_shake.h"
#include "scripts/effects/warp_tunnel.h"

using game::BulletHit;
using game::Explosion;
using game::WarpTunnel;
using namespace projtest;

namespace {

// A camera that records the shake requests it gets instead of moving, so a test can check their
// number, strength and duration.
class ShakyCamera : public vz::Camera3D, public game::CameraShake {
 public:
  std::vector<std::pair<float, float>> shakes;
  void shake(float strength, float duration) override { shakes.emplace_back(strength, duration); }
};

class EffectsTest : public ProjectileTest {
 protected:
  // Looks among direct children only and gives null when the name is missing or the node has
  // another type, so callers assert the result before using it.
  template <class T>
  T* child(vz::Node* n, const char* name) {
    return dynamic_cast<T*>(n->find_child(name, false));
  }
};

TEST_F(EffectsTest, BulletHitFlashesInItsColourAndGoes) {
  const glm::vec3 green(0.3f, 1.0f, 0.5f);
  BulletHit* hit = BulletHit::spawn(arena, {5, 0, 7}, green);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->position, glm::vec3(5, 0, 7));
  auto* flash = child<vz::MeshInstance>(hit, "Flash");
  auto* light = child<vz::OmniLight>(hit, "Light");
  auto* sparks = child<vz::Particles3D>(hit, "Sparks");
  ASSERT_TRUE(flash && light && sparks);
  EXPECT_EQ(glm::vec3(flash->material->albedo_color), green);
  EXPECT_EQ(flash->material->emission, green);
  EXPECT_EQ(light->color, green);
  EXPECT_EQ(glm::vec3(sparks->color_ramp[0].second), green);
  EXPECT_TRUE(sparks->emitting);
  EXPECT_EQ(flash->scale, glm::vec3(0.5f));
  // The flash ends first, growing from 0.5 to 2 while its alpha falls to 0 in 0.15 s. The node has
  // to outlive it, because the light is still fading.
  seconds(0.15);
  EXPECT_NEAR(flash->scale.x, 2.0f, 1e-3f);
  EXPECT_NEAR(flash->material->albedo_color.a, 0.0f, 1e-3f);
  EXPECT_GT(light->energy, 0.1f);  // the light fades over 0.3 s
  // At 0.45 s the node is still there although flash and light are done; at 0.55 s it is gone.
  seconds(0.3);
  EXPECT_EQ(in_arena<BulletHit>().size(), 1u);
  seconds(0.1);
  EXPECT_TRUE(in_arena<BulletHit>().empty());
}

TEST_F(EffectsTest, ADedicatedServerSpawnsNoHitEffect) {
  tree.os().set_feature("dedicated_server");
  // On a dedicated server spawn returns null and adds no node, so callers have to accept a null
  // result.
  EXPECT_EQ(BulletHit::spawn(arena, {5, 0, 7}, {1, 0, 0}), nullptr);
  EXPECT_TRUE(in_arena<BulletHit>().empty());
}

TEST_F(EffectsTest, WithoutItsSceneAHitIsABareLightForAFifthOfASecond) {
  tree.scenes().remove(BulletHit::SCENE);
  BulletHit* hit = BulletHit::spawn(arena, {}, {1, 0, 0});
  ASSERT_TRUE(hit);
  ASSERT_EQ(hit->get_child_count(), 1);
  auto* light = child<vz::OmniLight>(hit, "Light");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->color, glm::vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(light->energy, 3.0f);
  EXPECT_FLOAT_EQ(light->range, 10.0f);
  seconds(0.1);
  // The energy falls linearly from 3 to 0 over 0.2 s, so half the time leaves 1.5.
  EXPECT_NEAR(light->energy, 1.5f, 0.1f);
  seconds(0.15);
  EXPECT_TRUE(in_arena<BulletHit>().empty());
  // Without a parent there is nowhere to put the effect, and spawn returns null.
  EXPECT_EQ(BulletHit::spawn(nullptr, {}, {}), nullptr);
}

TEST_F(EffectsTest, ExplosionScalesFadesAndAsksAShakyCameraToShake) {
  auto* cam = tree.get_root()->add_child(std::make_unique<ShakyCamera>());
  cam->make_current();
  // Size 1.3 is too small to shake the camera while 1.9 is large enough, so exactly one request is
  // recorded. Its strength is a tenth of the size: 1.9 gives 0.19.
  Explosion* small = Explosion::spawn(arena, {}, 1.3f);
  EXPECT_TRUE(cam->shakes.empty());
  Explosion* big = Explosion::spawn(arena, {0, 0, 50}, 1.9f);
  ASSERT_TRUE(small && big);
  ASSERT_EQ(cam->shakes.size(), 1u);
  EXPECT_FLOAT_EQ(cam->shakes[0].first, 0.19f);
  EXPECT_FLOAT_EQ(cam->shakes[0].second, 0.3f);
  EXPECT_NEAR(big->scale.x, 1.9f, 1e-6f);
  auto* light = child<vz::OmniLight>(big, "Light");
  // Light energy is ten times the size.
  EXPECT_FLOAT_EQ(light->energy, 19.0f);
  auto* wave = child<vz::MeshInstance>(big, "Shockwave");
  EXPECT_EQ(wave->scale, glm::vec3(0.0f));
  for (const char* n : {"Particles", "Flash", "Debris"}) EXPECT_TRUE(child<vz::Particles3D>(big, n)->emitting) << n;
  seconds(0.3);
  // The shockwave grows from 0 to three times the size, here 5.7, and is fully transparent by
  // then.
  EXPECT_NEAR(wave->scale.x, 3.0f * 1.9f, 1e-3f);
  EXPECT_NEAR(wave->material->albedo_color.a, 0.0f, 1e-3f);
  seconds(0.5);
  EXPECT_NEAR(light->energy, 0.0f, 1e-3f);
  // Both explosions are still present at 0.8 s with the light already out, and gone at 1.05 s.
  EXPECT_EQ(in_arena<Explosion>().size(), 2u);
  seconds(0.25);
  EXPECT_TRUE(in_arena<Explosion>().empty());
}

TEST_F(EffectsTest, WithoutItsSceneAnExplosionIsALightAndOneBurst) {
  tree.scenes().remove(Explosion::SCENE);
  Explosion* e = Explosion::spawn(arena, {}, 1.5f);
  ASSERT_TRUE(e);
  auto* light = child<vz::OmniLight>(e, "Light");
  auto* burst = child<vz::Particles3D>(e, "Particles");
  ASSERT_TRUE(light && burst);
  // The fallback scales with the size as well: for 1.5 the range is 50 x 1.5 = 75, the energy 10 x
  // 1.5 = 15, the amount 50 x 1.5 = 75 and the radius 2 x 1.5 = 3.
  EXPECT_FLOAT_EQ(light->range, 75.0f);
  EXPECT_FLOAT_EQ(light->energy, 15.0f);
  EXPECT_EQ(burst->amount, 75);
  EXPECT_TRUE(burst->one_shot);
  EXPECT_FLOAT_EQ(burst->emission_sphere_radius, 3.0f);
  EXPECT_EQ(burst->gravity, glm::vec3(0, -10, 0));
  seconds(0.45);
  EXPECT_EQ(in_arena<Explosion>().size(), 1u);
  seconds(0.1);
  EXPECT_TRUE(in_arena<Explosion>().empty());
}

class WarpTest : public EffectsTest {
 protected:
  WarpTunnel* warp = nullptr;
  vz::AudioPlayer3D* sound = nullptr;
  vz::ColorRect* screen = nullptr;
  void SetUp() override {
    // The base set-up must come first, since it registers the scenes and creates the arena used
    // below.
    EffectsTest::SetUp();
    auto node = tree.scenes().instantiate(WarpTunnel::SCENE);
    warp = dynamic_cast<WarpTunnel*>(node.get());
    ASSERT_TRUE(warp);
    // Ownership leaves the first pointer only after the cast is known to have worked; until then
    // node still frees the instance if the assertion ends the set-up.
    node.release();
    arena->add_child(std::unique_ptr<WarpTunnel>(warp));
    sound = child<vz::AudioPlayer3D>(warp, "WarpAudio");
    screen = child<vz::ColorRect>(warp, "ScreenEffect");
  }
};

TEST_F(WarpTest, StartRampsTheTunnelAndTheFramesCarryItOn) {
  EXPECT_FALSE(warp->visible);
  warp->start_warp({100, 0, 0});
  EXPECT_TRUE(warp->visible);
  EXPECT_TRUE(warp->is_active);
  EXPECT_EQ(warp->target_destination, glm::vec3(100, 0, 0));
  EXPECT_FLOAT_EQ(warp->get_shader_param("star_density"), 10.0f);
  EXPECT_TRUE(child<vz::Particles3D>(warp, "StarParticles")->emitting);
  EXPECT_TRUE(screen->visible);
  seconds(0.5);
  EXPECT_NEAR(warp->get_shader_param("chromatic_aberration"), 0.02f, 1e-4f);
  // The start animation still drives the speed here. The per-frame formula 1 + 9f, with f =
  // time/2, would already give 3.25 at 0.5 s.
  EXPECT_NEAR(warp->get_shader_param("warp_speed"), 2.5f, 0.1f);
  EXPECT_NEAR(screen->color.a, 0.3f, 1e-3f);
  seconds(1.0);  // past the start animation: f = 0.75
  EXPECT_NEAR(warp->get_shader_param("warp_speed"), 1.0f + 9.0f * 0.75f, 0.1f);
  EXPECT_NEAR(warp->get_shader_param("star_density"), 30.0f + 50.0f * 0.75f, 0.5f);
  seconds(1.0);
  // At 2.5 s f is held at 1; unclamped it would be 1.25 and the speed 12.25.
  EXPECT_NEAR(warp->get_shader_param("warp_speed"), 10.0f, 1e-3f);
}

TEST_F(WarpTest, StopFadesEverythingAndASecondStartIsHeardAgain) {
  auto* stars = child<vz::Particles3D>(warp, "StarParticles");
  warp->start_warp();
  seconds(1.2);
  warp->stop_warp();
  EXPECT_FALSE(warp->is_active);
  EXPECT_FALSE(stars->emitting);
  seconds(0.55);
  EXPECT_NEAR(warp->get_shader_param("warp_speed"), 0.0f, 1e-3f);
  EXPECT_NEAR(warp->get_shader_param("chromatic_aberration"), 0.0f, 1e-4f);
  EXPECT_NEAR(sound->volume_db, game::WarpTunnel::FADE_FLOOR_DB, 0.1f);
  EXPECT_FALSE(screen->visible);
  // The fades are over after 0.55 s, but the tunnel itself is hidden later, by 1.05 s.
  EXPECT_TRUE(warp->visible);
  seconds(0.5);
  EXPECT_FALSE(warp->visible);
  warp->start_warp();
  EXPECT_FLOAT_EQ(sound->volume_db, 0.0f);  // back at the scene's level
  EXPECT_TRUE(warp->visible);
  // A quick restart is not hidden by the stop before it.
  warp->stop_warp();
  seconds(0.3);
  warp->start_warp();
  // This is 1.2 s after the stop, later than the moment at which an uninterrupted stop had hidden
  // the tunnel, so a hide left pending would show up here.
  seconds(0.9);
  EXPECT_TRUE(warp->visible);
  EXPECT_TRUE(warp->is_active);
}

// The flash needs no running warp. Alpha falls from 1 to 0 in 0.3 s, which gives 0.5 at 0.15 s,
// and afterwards the overlay is hidden and gets its dark blue tint back for the next start.
TEST_F(WarpTest, ExitFlashTurnsTheScreenWhiteThenRestsIt) {
  warp->exit_flash();
  EXPECT_TRUE(screen->visible);
  EXPECT_EQ(screen->color, glm::vec4(1.0f));
  seconds(0.15);
  EXPECT_NEAR(screen->color.a, 0.5f, 0.05f);
  seconds(0.2);
  EXPECT_FALSE(screen->visible);
  EXPECT_EQ(glm::vec3(screen->color), glm::vec3(0.1f, 0.1f, 0.2f));
}

}  // namespace
