/*
 * Checks bombs and mines in flight and at rest: fuses, arming, bounces, repelling, blast damage
 * and the explosion left behind. Projectiles are made either with make, whose callback sets fields
 * directly, or with place, which gives them an owner as a pilot's shot would have. Tests then move
 * ships and step time, and compare the energy lost, the sounds counted and the nodes left in the
 * arena. An exploded projectile is deleted, so its raw pointer must not be used after the ticks
 * that may end it.
 */
#include <cmath>

#include "engine/core/timer.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "projectile_fixture.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/mine.h"

using game::BaseShip;
using game::Bomb;
using game::Mine;
using namespace projtest;

namespace {

class BombTest : public ProjectileTest {
 protected:
  // A bomb that stays put, so distances to it are exact. No ship in these tests has the id 9, so
  // by default no ship counts as its owner.
  Bomb* still_bomb(glm::vec3 pos, int level, int owner = 9) {
    return make<Bomb>("bomb", pos, [&](Bomb& b) {
      b.speed = 0;
      b.level = level;
      b.owner_id = owner;
    });
  }
};

TEST_F(BombTest, BlastHurtsByLevelAndDistance) {
  struct Case {
    int level;
    // Level 1 falls evenly from 100 at the centre to nothing at 100 units, so 50 units off costs
    // 50. The rows for levels 3 and 4 fit the same reach with 275 and 400 at the centre: 275 *
    // 0.75 = 206.25 and 400 * 0.5 = 200.
    float distance, damage;
  } cases[] = {{1, 50, 50}, {1, 100, 0}, {1, 120, 0}, {2, 0, 175}, {3, 25, 206.25f}, {4, 50, 200}};
  float x = 0;
  int id = 1;
  for (const Case& c : cases) {
    BaseShip* target = ship(id++, 1, {x + c.distance, 0, 0});
    // A weak handle, because the ship at distance 0 may have set the bomb off during the tick, and
    // calling explode on a deleted bomb would crash.
    auto b = still_bomb({x, 0, 0}, c.level)->ref<Bomb>();
    ticks(1);  // a ship at the centre sets it off by touching it
    if (b) b->explode();
    EXPECT_NEAR(lost(target), c.damage, 1e-3f) << c.level << " at " << c.distance;
    ticks(1);
    // Far enough that ships from earlier rows are outside the next blast.
    x += 2000;
  }
}

TEST_F(BombTest, ExplosionIsSizedByLevel) {
  Bomb* b = still_bomb({0, 0, 0}, 4);
  EXPECT_EQ(glm::vec3(dynamic_cast<vz::MeshInstance*>(b->find_child("Mesh", false))->material->albedo_color),
            glm::vec3(1.0f, 0.1f, 0.3f));
  ticks(1);
  b->explode();
  EXPECT_EQ(audio->count("bomb_explode"), 1);
  auto booms = in_arena<game::Explosion>();
  ASSERT_EQ(booms.size(), 1u);
  EXPECT_FLOAT_EQ(booms[0]->size, 1.9f);
  EXPECT_NEAR(booms[0]->scale.x, 1.9f, 1e-6f);
  auto* light = dynamic_cast<vz::OmniLight*>(booms[0]->find_child("Light", false));
  // Ten times the size of 1.9.
  EXPECT_FLOAT_EQ(light->energy, 19.0f);
  seconds(0.4);
  EXPECT_NEAR(light->energy, 19.0f * 0.5f, 0.5f);  // fading over 0.8 s
  // 1.1 s after the blast in all, past the end of the fade.
  seconds(0.7);
  EXPECT_TRUE(in_arena<game::Explosion>().empty());
  EXPECT_TRUE(in_arena<Bomb>().empty());
}

TEST_F(BombTest, SlowsPerTickAndGoesOffAfterTenSeconds) {
  Bomb* b = place<Bomb>("bomb", {0, 0, 0}, {1, 0, 0}, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(audio->count("bomb_fire"), 1);
  EXPECT_NEAR(b->inherited_velocity.x, 400.0f, 1e-3f);
  ticks(60);
  // 0.995 to the power of 60 is about 0.74, leaving roughly 296 after one second. The factor
  // applies per tick, so another tick rate would change the flight.
  EXPECT_NEAR(b->inherited_velocity.x, 400.0f * std::pow(0.995f, 60.0f), 0.1f);
  // 597 ticks are 9.95 s, just before the fuse ends; the five below reach 10.03 s.
  ticks(537);
  EXPECT_FALSE(b->has_exploded());
  // The sum of the shrinking steps: 400 / 60 * (1 - 0.995^597) / 0.005, about 1266.
  EXPECT_NEAR(b->position.x, 1267.0f, 5.0f);
  ticks(5);
  EXPECT_TRUE(in_arena<Bomb>().empty());
  EXPECT_EQ(audio->count("bomb_explode"), 1);
}

TEST_F(BombTest, OwnerIsSafeOnlyForHalfASecond) {
  BaseShip* owner = ship(1, 1, {0, 0, 300});
  Bomb* b = still_bomb({0, 0, 0}, 1, 1);
  ticks(6);
  owner->position = {0, 0, 10};  // touches it at 0.1 s: it flies on
  ticks(2);
  EXPECT_FALSE(b->has_exploded());
  owner->position = {0, 0, 300};
  // With the eight ticks above the bomb is now about 0.73 s old, past the half second.
  seconds(0.6);
  owner->position = {0, 0, 10};
  ticks(2);
  EXPECT_TRUE(in_arena<Bomb>().empty());
  EXPECT_NEAR(lost(owner), 90.0f, 1e-3f);  // its own bomb, 10 units off
}

TEST_F(BombTest, ATeamMateSetsItOff) {
  auto* players = tree.get_root()->add_child(std::make_unique<FakePlayers>());
  BaseShip* owner = ship(1, 1, {0, 0, 500});
  BaseShip* mate = ship(2, 1, {0, 0, -100});
  players->ships = {owner, mate};
  // Set before placing, because the bomb takes its level from the owner at that moment.
  owner->bomb_level = 2;
  Bomb* b = place<Bomb>("bomb", {0, 0, 0}, {0, 0, -1}, 1);
  EXPECT_EQ(b->level, 2);
  ticks(30);
  // Gone within half a second, while the owner would still be spared: the grace belongs to the
  // owner alone, not to the team.
  EXPECT_TRUE(in_arena<Bomb>().empty());
  EXPECT_GT(lost(mate), 100.0f);
}

TEST_F(BombTest, BouncesThreeTimesAndExplodesOnTheFourthObstacle) {
  // Two obstacles facing each other keep the bomb going back and forth along the x axis.
  asteroid({40, 0, 0}, 5);
  asteroid({-40, 0, 0}, 5);
  Bomb* b = place<Bomb>("bomb", {0, 0, 0}, {1, 0, 0}, 1);
  float before = 0;
  // The limit of 60 ticks ends the loop if the bomb misses. The speed is noted before each tick,
  // so it is the one from just before the bounce.
  for (int i = 0; i < 60 && b->bounce_count == 0; ++i) {
    before = b->inherited_velocity.x;
    ticks(1);
  }
  ASSERT_EQ(b->bounce_count, 1);
  // The tick of the bounce also applies the usual slowing: 390 before would give about -310.4
  // after.
  EXPECT_NEAR(b->inherited_velocity.x, -0.8f * 0.995f * before, 0.1f);  // reversed along the line, 0.8 kept
  EXPECT_EQ(audio->count("bomb_bounce"), 1);
  auto alive = b->ref<Bomb>();
  int bounces = 0;
  for (int i = 0; i < 600 && alive; ++i) {
    // Read before the tick, since the bomb may no longer exist after it.
    bounces = alive->bounce_count;
    ticks(1);
  }
  EXPECT_FALSE(alive);
  EXPECT_EQ(bounces, 3);
  EXPECT_EQ(audio->count("bomb_bounce"), 3);
  EXPECT_LT(tree.get_physics_frame(), 600u);  // the asteroid, not the clock
}

TEST_F(BombTest, RepelPushesItAway) {
  Bomb* b = still_bomb({0, 0, 0}, 1);
  b->repel({-10, 0, 0}, 800.0f);
  EXPECT_NEAR(b->inherited_velocity.x, 400.0f, 1e-3f);
  b->repel(b->position, 800.0f);  // no way is away from the very centre
  // Normalising a zero offset would give NaN, so the speed must still be a finite 400.
  EXPECT_NEAR(glm::length(b->inherited_velocity), 400.0f, 1e-3f);
}

class MineTest : public ProjectileTest {
 protected:
  Mine* mine(glm::vec3 pos, int team, int owner = 9) {
    return make<Mine>("mine", pos, [&](Mine& m) {
      m.team = team;
      m.owner_id = owner;
    });
  }
  vz::Timer* pulse(Mine* m) { return dynamic_cast<vz::Timer*>(m->find_child("PulseTimer", false)); }
  vz::OmniLight* light(Mine* m) { return dynamic_cast<vz::OmniLight*>(m->find_child("Light", false)); }
};

TEST_F(MineTest, ArmsAfterASecondAndPulsesFasterNearAnEnemy) {
  Mine* m = mine({0, 0, 0}, 1);
  EXPECT_EQ(audio->count("mine_deploy"), 1);
  EXPECT_EQ(m->find_child("TriggerArea", false) != nullptr, true);
  seconds(0.9);
  EXPECT_FALSE(m->is_armed);
  seconds(0.2);
  ASSERT_TRUE(m->is_armed);
  EXPECT_EQ(light(m)->color, glm::vec3(1, 0, 0));
  seconds(1.0);
  // More than 0.35 s left is impossible with the short period used near an enemy, which is at most
  // 0.3 s.
  EXPECT_GT(pulse(m)->get_time_left(), 0.35);  // nobody near: once a second
  BaseShip* enemy = ship(2, 2, {0, 0, 300});
  enemy->cloak();  // a cloaked enemy does not light the fuse, but counts as near
  enemy->position = {0, 0, 40};
  // Longer than a second, so that a slow pulse already running ends and the short period takes
  // over.
  seconds(1.1);
  EXPECT_FALSE(m->is_triggered);
  EXPECT_LE(pulse(m)->get_time_left(), 0.3 + 1e-6);
}

TEST_F(MineTest, AnEnemyLightsTheFuseAndTheBlastHurtsByDistance) {
  BaseShip* layer = ship(1, 1, {0, 0, 120});
  Mine* m = place<Mine>("mine", {0, 0, 0}, {0, 0, 0}, 1);  // no direction needed
  ASSERT_TRUE(m);
  EXPECT_EQ(m->team, 1);  // the layer's team
  BaseShip* bystander = ship(3, 1, {75, 0, 0});
  // Kept far off until the mine is armed, because only a ship that enters afterwards lights the
  // fuse.
  BaseShip* enemy = ship(2, 2, {0, 0, -400});
  seconds(1.2);
  EXPECT_FALSE(m->is_triggered);  // friends inside do not set it off
  enemy->position = {0, 0, -40};
  ticks(1);
  ASSERT_TRUE(m->is_triggered);
  EXPECT_EQ(audio->count("mine_trigger"), 1);
  // The mine is still whole after 0.2 s and gone after 0.4 s, so the fuse ends between the two.
  seconds(0.2);
  EXPECT_FALSE(m->has_exploded());
  seconds(0.2);
  EXPECT_TRUE(in_arena<Mine>().empty());
  EXPECT_EQ(audio->count("mine_explode"), 1);
  // 200 at the centre, falling evenly to nothing at 150 units: 40 off costs about 146.7, 75 off
  // 100 and 120 off 40.
  EXPECT_NEAR(lost(enemy), 200.0f * (1 - 40.0f / 150.0f), 1e-3f);
  EXPECT_NEAR(lost(bystander), 100.0f, 1e-3f);  // friends are hurt by the blast
  EXPECT_NEAR(lost(layer), 40.0f, 1e-3f);       // and so is the pilot who laid it
  auto booms = in_arena<game::Explosion>();
  ASSERT_EQ(booms.size(), 1u);
  EXPECT_FLOAT_EQ(booms[0]->size, 1.5f);
}

TEST_F(MineTest, TeamZeroTreatsEveryTeamAsEnemyAndAShipInsideMustComeBack) {
  Mine* m = mine({0, 0, 0}, 0);
  BaseShip* inside = ship(1, 1, {0, 0, 30});
  seconds(1.5);
  EXPECT_FALSE(m->is_triggered);  // it was there before the mine armed
  // Two ticks outside let the mine notice the ship leaving, so that its return counts as a new
  // entry.
  inside->position = {0, 0, 400};
  ticks(2);
  inside->position = {0, 0, 30};
  ticks(1);
  EXPECT_TRUE(m->is_triggered);
}

TEST_F(MineTest, ExpiresWithAFadeDuringWhichItStillWorks) {
  Mine* m = make<Mine>("mine", {0, 0, 0}, [](Mine& x) { x.duration = 5.0f; });
  seconds(5.1);
  ASSERT_TRUE(m->is_expiring());
  EXPECT_TRUE(m->is_armed);
  seconds(1.0);
  EXPECT_TRUE(in_arena<Mine>().empty());
  // Running out of time removes the mine without a blast.
  EXPECT_EQ(audio->count("mine_explode"), 0);

  Mine* m2 = make<Mine>("mine", {0, 0, 0}, [](Mine& x) { x.duration = 5.0f; });
  // 5.3 s is inside the fade; the first mine was still there at 5.1 s and gone by 6.1 s.
  seconds(5.3);
  ASSERT_TRUE(m2->is_expiring());
  BaseShip* enemy = ship(2, 2, {0, 0, -400});
  enemy->position = {0, 0, -40};
  seconds(0.5);
  // The count covers the whole test, so 1 also confirms that the first mine never exploded.
  EXPECT_EQ(audio->count("mine_explode"), 1);
  EXPECT_GT(lost(enemy), 0.0f);
}

TEST_F(MineTest, WithoutAMeshItExpiresAtOnce) {
  Mine* m = make<Mine>("mine", {0, 0, 0}, [](Mine& x) { x.duration = 2.0f; });
  // The fade needs the mesh; without it the mine is removed as soon as its 2 s are over.
  m->find_child("Mesh", false)->queue_free();
  seconds(2.05);
  EXPECT_TRUE(in_arena<Mine>().empty());
}

TEST_F(MineTest, RepelBlowsItUpAtOnceEvenUnarmed) {
  BaseShip* near_ship = ship(2, 2, {0, 0, 75});
  Mine* m = mine({0, 0, 0}, 1);
  ticks(1);
  EXPECT_FALSE(m->is_armed);
  m->repel({0, 0, 50}, 800.0f);
  EXPECT_TRUE(m->has_exploded());
  // Measured from the mine, 75 units away: 200 * (1 - 75 / 150) = 100. From the repel's origin,
  // only 25 away, it would be about 166.7.
  EXPECT_NEAR(lost(near_ship), 100.0f, 1e-3f);
}

}  // namespace
