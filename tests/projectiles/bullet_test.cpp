/*
 * Fires bullets in a stepped tree and judges them by what is left afterwards: energy lost by
 * ships, sounds counted by the fake audio service, and nodes still in the arena. Shots come
 * through the placer, which normalises the direction and looks up level and team, or straight from
 * the scene with fields set by hand when a test needs a still bullet. At 800 units per second a
 * bullet covers about 13.3 units per tick, and the tick counts follow from that. A spent bullet
 * lingers for a short fade before it is freed, which limits how long a raw pointer may be read.
 */
#include <cmath>

#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "projectile_fixture.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/burst.h"

using game::BaseShip;
using game::Bullet;
using namespace projtest;

namespace {

class BulletTest : public ProjectileTest {};

TEST_F(BulletTest, FliesStraightAndEndsSilentlyAtItsRange) {
  Bullet* b = place<Bullet>("bullet", {0, 0, 0}, {0, 0, -2}, 7);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->is_in_group("projectiles"));
  EXPECT_EQ(b->collision_layer, 2u);
  EXPECT_EQ(b->collision_mask, 7u);
  EXPECT_EQ(b->direction, glm::vec3(0, 0, -1));  // normalised by the placer
  EXPECT_EQ(audio->count("bullet_fire"), 1);
  ticks(60);
  EXPECT_NEAR(b->position.z, -800.0f, 0.5f);
  EXPECT_NEAR(b->distance_traveled, 800.0f, 0.5f);
  // 74 ticks make about 986.7 units, just short of the range, so the bullet must still be live
  // here.
  ticks(14);
  EXPECT_FALSE(b->is_spent());
  ticks(3);  // 1000 units: 1.25 s
  ASSERT_TRUE(b->is_spent());
  // Layer and mask drop to zero as soon as the bullet is spent, so it cannot collide again during
  // its fade.
  EXPECT_EQ(b->collision_layer, 0u);
  EXPECT_EQ(b->collision_mask, 0u);
  ticks(8);  // the 0.1 s fade
  EXPECT_TRUE(in_arena<Bullet>().empty());
  // Running out of range leaves neither flash nor hit sound, which tells it apart from a
  // collision.
  EXPECT_TRUE(in_arena<game::BulletHit>().empty());
  EXPECT_EQ(audio->count("bullet_hit"), 0);
}

TEST_F(BulletTest, LevelColoursMeshTrailAndLight) {
  for (int level : {1, 2, 3, 4, 9}) {
    // The level has to be set before the bullet enters the arena, because the colours are read
    // straight afterwards without a tick in between.
    Bullet* b = make<Bullet>("bullet", {0, 50.0f * level, 0}, [&](Bullet& x) { x.level = level; });
    const glm::vec3 c = Bullet::level_color(level);
    auto* mesh = dynamic_cast<vz::MeshInstance*>(b->find_child("Mesh", false));
    ASSERT_TRUE(mesh && mesh->material);
    EXPECT_EQ(glm::vec3(mesh->material->albedo_color), c);
    EXPECT_EQ(mesh->material->emission, c);
    EXPECT_FLOAT_EQ(mesh->material->emission_energy, 3.0f);
    EXPECT_EQ(dynamic_cast<vz::OmniLight*>(b->find_child("Light", false))->color, c);
    EXPECT_EQ(glm::vec3(dynamic_cast<vz::Particles3D*>(b->find_child("Trail", false))->color_ramp[0].second), c);
  }
  EXPECT_EQ(Bullet::level_color(9), glm::vec3(1.0f, 0.3f, 0.3f));
  EXPECT_EQ(Bullet::level_color(2), glm::vec3(0.3f, 1.0f, 0.5f));
}

// A still bullet inside a ship hits at the distance it claims to have flown.
TEST_F(BulletTest, DamageFallsOffWithDistanceTravelled) {
  // The expected damage is the level's base times 1 - distance/1000, with the factor held at 0.5
  // from 500 units on. Level 1 at 300 gives 15 x 0.7 = 10.5, at 999 still 15 x 0.5 = 7.5, and
  // level 3 at 250 gives 40 x 0.75 = 30.
  struct Case {
    int level;
    float travelled, damage;
  } cases[] = {{1, 0, 15}, {1, 300, 10.5f}, {1, 500, 7.5f}, {1, 999, 7.5f}, {2, 0, 25}, {3, 250, 30}, {4, 0, 60}};
  int id = 10;
  for (const Case& c : cases) {
    // Targets stand 1000 units apart by id, so a bullet can only touch the ship of its own case.
    BaseShip* target = ship(id, 0, {1000.0f * id, 0, 0});
    make<Bullet>("bullet", target->position, [&](Bullet& b) {
      // With no speed the bullet adds nothing to distance_traveled, so the damage depends on the
      // given value alone.
      b.speed = 0.0f;
      b.level = c.level;
      b.owner_id = 1;
      b.distance_traveled = c.travelled;
    });
    ticks(1);
    EXPECT_NEAR(lost(target), c.damage, 1e-3f) << c.level << " at " << c.travelled;
    ++id;
  }
}

TEST_F(BulletTest, HitsAForeignShipOnceWithFlashAndSound) {
  BaseShip* target = ship(2, 1, {0, 0, -300});
  place<Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 1);
  // The hit falls around tick 22, so at tick 30 the flash is still in the arena to be inspected.
  ticks(30);
  // Met at about 281 units (front face of the ship's box): about 10.8.
  EXPECT_GT(lost(target), 10.5f);
  EXPECT_LT(lost(target), 11.2f);
  EXPECT_EQ(audio->count("bullet_hit"), 1);
  auto hits = in_arena<game::BulletHit>();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->color, Bullet::level_color(1));
  EXPECT_NEAR(hits[0]->position.z, -281.0f, 15.0f);
  ticks(10);
  EXPECT_TRUE(in_arena<Bullet>().empty());
}

TEST_F(BulletTest, NeverTunnelsThroughSmallAsteroids) {
  // The bullet's centre is at 400 units after tick 30 and at 413.3 after tick 31, while the sphere
  // spans 405.3 to 409.3. Testing only the end position of each tick would miss it, so the path
  // between has to be swept.
  asteroid({0, 0, -407.3f}, 2.0f);
  Bullet* b = place<Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 1);
  ticks(40);
  // The bullet has been freed by now, so b is only compared with null and not dereferenced.
  EXPECT_TRUE(b == nullptr || in_arena<Bullet>().empty());
  EXPECT_EQ(audio->count("bullet_hit"), 1);
  // The same trap at close range, for the other group name: the steps end at 40 and 53.3 units and
  // the sphere spans 48 to 52.
  asteroid({100, 0, -50}, 2.0f, "environment");
  place<Bullet>("bullet", {100, 0, 0}, {0, 0, -1}, 1);
  ticks(10);
  EXPECT_EQ(audio->count("bullet_hit"), 2);
}

TEST_F(BulletTest, OwnerAndTeamChecksFollowTheOwnersShip) {
  // The placer finds the owner's ship through this node. Ships and their levels must be in place
  // before the shot, since level and team are checked on the bullet right after placing.
  auto* players = tree.get_root()->add_child(std::make_unique<FakePlayers>());
  BaseShip* shooter = ship(1, 1, {0, 0, 0});
  BaseShip* mate = ship(2, 1, {0, 0, -100});
  BaseShip* enemy = ship(3, 2, {0, 0, -200});
  players->ships = {shooter, mate, enemy};
  shooter->bullet_level = 3;
  Bullet* b = place<Bullet>("bullet", {0, 0, -2}, {0, 0, -1}, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->level, 3);
  EXPECT_EQ(b->owner_team, 1);
  ticks(30);
  EXPECT_FLOAT_EQ(lost(shooter), 0.0f);  // passes its own ship at the muzzle
  EXPECT_FLOAT_EQ(lost(mate), 0.0f);     // and its team-mate
  // The bullet has flown about 179 units when it meets the enemy, so it deals roughly 40 x 0.82 =
  // 32.8.
  EXPECT_GT(lost(enemy), 30.0f);         // level 3: 40 less falloff
}

// There is no player lookup in this test, so the bullet has team 0, the same as both ships. Team 0
// must not count as a shared team, or the other ship would be spared; only the owner id protects
// the shooter.
TEST_F(BulletTest, ShotsWithoutATeamHurtEveryoneButTheShooter) {
  BaseShip* shooter = ship(1, 0, {0, 0, 0});
  BaseShip* other = ship(2, 0, {0, 0, -100});
  place<Bullet>("bullet", {0, 0, -2}, {0, 0, -1}, 1);
  ticks(20);
  EXPECT_FLOAT_EQ(lost(shooter), 0.0f);
  EXPECT_GT(lost(other), 10.0f);
}

// A docked or warping ship loses no energy but still stops the bullet, with the usual hit sound.
// The three lanes are 200 units apart so that the shots do not meet.
TEST_F(BulletTest, SpentOnShipsThatIgnoreDamage) {
  BaseShip* docked = ship(2, 0, {0, 0, -100});
  docked->is_docked = true;
  BaseShip* warping = ship(3, 0, {200, 0, -100});
  warping->set_warping(true);
  BaseShip* dead = ship(4, 0, {400, 0, -100});
  dead->die(0);
  place<Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 1);
  place<Bullet>("bullet", {200, 0, 0}, {0, 0, -1}, 1);
  Bullet* through_dead = place<Bullet>("bullet", {400, 0, 0}, {0, 0, -1}, 1);
  ticks(20);
  EXPECT_FLOAT_EQ(lost(docked), 0.0f);
  EXPECT_FLOAT_EQ(lost(warping), 0.0f);
  EXPECT_EQ(audio->count("bullet_hit"), 2);  // the dead ship has no collider
  EXPECT_FALSE(through_dead->is_spent());
}

TEST_F(BulletTest, ForeignBulletsCancelEachOtherOwnBulletsDoNot) {
  place<Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 1);
  // Both pairs start 500 units apart and close at 1600 units per second, so they meet after about
  // 0.31 s, or 19 ticks. By tick 25 the foreign pair has cancelled and the pair with owner 3 has
  // flown through each other.
  place<Bullet>("bullet", {0, 0, -500}, {0, 0, 1}, 2);
  Bullet* same1 = place<Bullet>("bullet", {300, 0, 0}, {0, 0, -1}, 3);
  Bullet* same2 = place<Bullet>("bullet", {300, 0, -500}, {0, 0, 1}, 3);
  ticks(25);
  auto left = in_arena<Bullet>();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_FALSE(same1->is_spent());
  EXPECT_FALSE(same2->is_spent());
  // Each of the two cancelled bullets leaves its own flash and its own sound.
  EXPECT_EQ(in_arena<game::BulletHit>().size(), 2u);
  EXPECT_EQ(audio->count("bullet_hit"), 2);
}

TEST_F(BulletTest, ABulletIsSpentOnAForeignBombThatFliesOn) {
  // The bullet may be freed during the ticks, so it is held by a ref, which tests false once the
  // node is gone; a raw pointer would dangle.
  auto b = place<Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 1)->ref<Bullet>();
  auto* bomb = place<game::Bomb>("bomb", {0, 0, -300}, {0, 0, 1}, 2);
  ticks(25);
  EXPECT_TRUE(!b || b->is_spent());
  ASSERT_EQ(in_arena<game::Bomb>().size(), 1u);
  EXPECT_FALSE(bomb->has_exploded());
}

// With n the unit vector from bullet to source, the new heading is 2(d.n)n - d. For d = (1,0,0)
// and n = (0,0,-1) the dot product is 0 and d becomes -d; for d equal to n the result is n again.
TEST_F(BulletTest, RepelReflectsAboutTheLineToTheSourceAndDropsTheOwner) {
  Bullet* b = make<Bullet>("bullet", {0, 0, 0}, [](Bullet& x) {
    x.owner_id = 5;
    x.owner_team = 2;
    x.direction = {1, 0, 0};
    x.speed = 0;
  });
  b->repel({0, 0, -10}, 800.0f);  // sideways to the line: turned back
  EXPECT_NEAR(b->direction.x, -1.0f, 1e-5f);
  EXPECT_EQ(b->owner_id, 0);
  EXPECT_EQ(b->owner_team, 0);
  b->direction = {0, 0, -1};
  b->repel({0, 0, -10}, 800.0f);  // straight at the centre: keeps its heading
  EXPECT_NEAR(b->direction.z, -1.0f, 1e-5f);
  // Here the line has zero length and cannot be normalised, so the heading must stay as it was
  // instead of turning into NaN.
  b->repel(b->position, 800.0f);  // no line at the centre itself
  EXPECT_NEAR(b->direction.z, -1.0f, 1e-5f);
}

// The slug lies along its line of flight and the trail streams out behind,
// whichever way it was fired or a repel turned it.
TEST_F(BulletTest, SlugAndTrailFollowTheLineOfFlight) {
  // The slug's long axis is its local Y, and either end may lead, hence the absolute value. The
  // trail has a definite sense and must point exactly against the flight.
  auto check = [](Bullet* b) {
    auto* mesh = dynamic_cast<vz::Node3D*>(b->find_child("Mesh", false));
    auto* trail = dynamic_cast<vz::Particles3D*>(b->find_child("Trail", false));
    ASSERT_TRUE(mesh && trail);
    const glm::vec3 axis = glm::normalize(glm::mat3(mesh->get_global_transform()) * glm::vec3(0, 1, 0));
    EXPECT_NEAR(std::abs(glm::dot(axis, b->direction)), 1.0f, 1e-4f);
    const glm::vec3 out = glm::normalize(glm::mat3(trail->get_global_transform()) * trail->direction);
    EXPECT_NEAR(glm::dot(out, b->direction), -1.0f, 1e-4f);
  };
  for (glm::vec3 dir : {glm::vec3(0, 0, -1), glm::vec3(1, 0, 0), glm::vec3(-1, 0, 1), glm::vec3(0, 0, 1)}) {
    SCOPED_TRACE(testing::Message() << dir.x << " " << dir.z);
    check(place<Bullet>("bullet", {0, 0, 0}, dir, 1));
  }
  Bullet* b = place<Bullet>("bullet", {0, 0, -300}, {1, 0, 0}, 1);
  // An oblique source gives a heading off the axes: (1,0,0) reflected about (3,0,10) becomes about
  // (-0.83, 0, 0.55). Mesh and trail must follow at once, as no tick runs before the check.
  b->repel(b->position + glm::vec3(3, 0, 10), 800.0f);
  check(b);
}

TEST_F(BulletTest, ARepelledBulletHitsThePilotWhoFiredIt) {
  BaseShip* shooter = ship(1, 1, {0, 0, 0});
  Bullet* b = place<Bullet>("bullet", {0, 0, -30}, {0, 0, -1}, 1);
  ticks(2);
  // After two ticks the bullet is near z = -56.7, and ten ticks back cover 133 units, enough to
  // reach the shooter. It can hurt him because the repel cleared the owner id.
  b->repel(b->position + glm::vec3(10, 0, 0), 800.0f);  // a field beside it turns it back
  EXPECT_NEAR(b->direction.z, 1.0f, 1e-5f);
  ticks(10);
  EXPECT_GT(lost(shooter), 0.0f);
}

TEST_F(BulletTest, BurstMakesARingOfLevelTwoBulletsThatSparesTheOwner) {
  BaseShip* owner = ship(1, 1, {10, 0, 20});
  auto* players = tree.get_root()->add_child(std::make_unique<FakePlayers>());
  players->ships = {owner};
  ASSERT_TRUE(game::place_projectile(arena, "burst", owner->position, {0, 0, -1}, 1));
  EXPECT_EQ(audio->count("burst_fire"), 1);
  EXPECT_EQ(audio->count("bullet_fire"), 24);
  auto ring = in_arena<Bullet>();
  ASSERT_EQ(ring.size(), 24u);
  // Bullets are spaced 15 degrees apart, counted from +x towards +z, and start 3 units from the
  // centre. Bullet 0 heads along +x and bullet 6 along +z. The index works because in_arena keeps
  // the order of the children.
  for (int i = 0; i < 24; ++i) {
    const float a = i * 6.2831853f / 24.0f;
    const glm::vec3 r(std::cos(a), 0, std::sin(a));
    EXPECT_NEAR(glm::length(ring[i]->direction - r), 0.0f, 1e-5f) << i;
    EXPECT_NEAR(glm::length(ring[i]->position - (owner->position + r * 3.0f)), 0.0f, 1e-4f) << i;
    EXPECT_EQ(ring[i]->level, 2);
    EXPECT_FLOAT_EQ(ring[i]->speed, 700.0f);
    EXPECT_EQ(ring[i]->owner_id, 1);
    EXPECT_EQ(ring[i]->owner_team, 1);
  }
  EXPECT_TRUE(in_arena<game::Burst>().empty());
  // 30 ticks at 700 units per second make 350 units, well inside the range, so a missing bullet
  // would mean a collision and not the end of its flight.
  ticks(30);
  EXPECT_FLOAT_EQ(lost(owner), 0.0f);
  EXPECT_EQ(in_arena<Bullet>().size(), 24u);  // one owner's bullets never cancel
}

}  // namespace
