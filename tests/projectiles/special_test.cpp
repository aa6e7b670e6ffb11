/*
 * Checks the thor, the rocket and the repel field, then the placer and the weapon factories that
 * create projectiles. The flight tests place ships and asteroids around a shot, step the tree and
 * read energy, headings and explosions. The last three tests run no ticks: they look only at what
 * placing or building a projectile accepts and which fields it fills in. Rocket locks are read
 * straight after placing, so targets have to be in the arena before the rocket.
 */
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/physics/collision_shape.h"
#include "engine/render/particles3d.h"
#include "projectile_fixture.h"
#include "scripts/core/combat/weapon_system.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/mine.h"
#include "scripts/projectiles/repel.h"
#include "scripts/projectiles/rocket.h"
#include "scripts/projectiles/thor.h"

using game::BaseShip;
using game::Repel;
using game::Rocket;
using game::Thor;
using namespace projtest;

namespace {

constexpr float DEG = 3.14159265f / 180.0f;

// The clamp matters because rounding can push the dot product of two unit vectors slightly past 1,
// where acos returns NaN. Neither vector may be zero.
float angle_between(glm::vec3 a, glm::vec3 b) {
  return std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
}

class SpecialTest : public ProjectileTest {};

TEST_F(SpecialTest, ThorPiercesEveryShipOnceAndFliesThroughEverything) {
  BaseShip* owner = ship(1, 1, {0, 0, 0});
  BaseShip* a = ship(2, 2, {0, 0, -200});
  BaseShip* b = ship(3, 1, {0, 0, -400});  // a team-mate is hurt too
  BaseShip* c = ship(4, 2, {0, 0, -600});
  asteroid({0, 0, -800}, 20);
  Thor* t = place<Thor>("thor", owner->position, {0, 0, -1}, 1);
  ASSERT_TRUE(t);
  // The mask holds only the ships' bit, so asteroids on layer 4 are not even seen.
  EXPECT_EQ(t->collision_mask, 1u);
  EXPECT_EQ(audio->count("thor_fire"), 1);
  // A thor moves 20 units per tick, so 60 ticks make 1200 units and take it past the three ships
  // and the asteroid.
  ticks(60);
  EXPECT_FLOAT_EQ(lost(owner), 0.0f);
  for (BaseShip* s : {a, b, c}) EXPECT_FLOAT_EQ(lost(s), 500.0f) << s->get_name();
  // The ships already hit are remembered here, and this is what limits each to a single hit of
  // 500.
  EXPECT_EQ(t->hit_ships.size(), 3u);
  EXPECT_EQ(audio->count("thor_hit"), 3);
  EXPECT_FALSE(t->is_fading());  // the asteroid did not stop it
  // A victim that comes back into its path is not hurt again.
  a->position = t->position + glm::vec3(0, 0, -40);
  ticks(3);
  EXPECT_FLOAT_EQ(lost(a), 500.0f);
  // This brings the flight to 102 ticks, or 2040 units at full speed; the range ends at tick 100.
  ticks(39);  // 2000 units at 1200 per second
  EXPECT_TRUE(t->is_fading());
  ticks(8);
  EXPECT_TRUE(in_arena<Thor>().empty());
}

TEST_F(SpecialTest, ThorAlongXLaysBoltColliderAndTrailAlongX) {
  Thor* t = place<Thor>("thor", {0, 0, 0}, {1, 0, 0}, 1);
  // Turns a local axis into a world direction. The zero fourth component leaves the node's
  // position out of the result.
  auto along = [](vz::Node3D* n, glm::vec3 local_axis) {
    return glm::normalize(glm::vec3(n->get_global_transform() * glm::vec4(local_axis, 0.0f)));
  };
  auto* shape = dynamic_cast<vz::CollisionShape*>(t->find_child("CollisionShape", false));
  ASSERT_TRUE(shape);
  // Bolt and collider have their long axis along local Y, and either end may point forward, hence
  // the absolute value.
  EXPECT_NEAR(std::abs(along(shape, {0, 1, 0}).x), 1.0f, 1e-4f);
  auto* bolt = dynamic_cast<vz::Node3D*>(t->find_child("Bolt", false));
  EXPECT_NEAR(std::abs(along(bolt, {0, 1, 0}).x), 1.0f, 1e-4f);
  auto* trail = dynamic_cast<vz::Particles3D*>(t->find_child("Trail", false));
  EXPECT_NEAR(trail->get_global_position().x, -30.0f, 1e-3f);  // behind the centre
  EXPECT_NEAR(along(trail, trail->direction).x, -1.0f, 1e-4f);
  // Forward is the node's local -Z.
  EXPECT_NEAR(along(t, {0, 0, -1}).x, 1.0f, 1e-5f);
}

TEST_F(SpecialTest, RocketLocksOnTheNearestLivingShipInItsCone) {
  // The lock needs a distance strictly below 800, so 800 itself fails and 799 passes. The cone's
  // edge lies between 44 and 50 degrees off the heading.
  struct Case {
    float distance, angle_deg;
    bool locked;
  } cases[] = {{500, 30, true}, {500, 50, false}, {850, 0, false}, {800, 0, false}, {799, 44, true}};
  int id = 10;
  float x = 0;
  for (const Case& c : cases) {
    // The angle is measured from -z, the rocket's heading: 500 units at 30 degrees puts the ship
    // at x + 250 and z = -433.
    BaseShip* s = ship(id++, 1, {x + c.distance * std::sin(c.angle_deg * DEG), 0, -c.distance * std::cos(c.angle_deg * DEG)});
    Rocket* r = place<Rocket>("rocket", {x, 0, 0}, {0, 0, -1}, 1);
    EXPECT_EQ(r->has_lock, c.locked) << c.distance << " " << c.angle_deg;
    EXPECT_EQ(r->target.get() == s, c.locked);
    r->queue_free();
    s->queue_free();
    // One tick lets the queued nodes go before the next case, which also moves 5000 units away.
    ticks(1);
    x += 5000;
  }
  ship(30, 1, {0, 0, -600});
  // This ship is about 316 units off at 18 degrees, nearer than the one at 600. The dead ship at
  // 100 and the owner at 50 are closer still and must be passed over.
  BaseShip* nearest = ship(31, 2, {100, 0, -300});
  BaseShip* dead = ship(32, 2, {0, 0, -100});
  dead->die(0);
  BaseShip* owner = ship(1, 1, {0, 0, -50});
  Rocket* r = place<Rocket>("rocket", {0, 0, 0}, {0, 0, -1}, 1);
  EXPECT_EQ(r->target.get(), nearest);
  (void)owner;
}

TEST_F(SpecialTest, RocketTurnsFivePercentOfTheRemainingAnglePerTick) {
  // About 600 units away and 30 degrees off the heading, so inside both limits of the lock. The
  // first tick should turn the rocket by 5% of 30, or 1.5 degrees.
  BaseShip* target = ship(2, 2, {300, 0, -520});
  Rocket* r = place<Rocket>("rocket", {0, 0, 0}, {0, 0, -1}, 1);
  ASSERT_EQ(r->target.get(), target);
  for (int i = 0; i < 3; ++i) {
    // The remaining angle is taken from the position before the tick, because the rocket steers
    // from there; measured after the move it would differ.
    glm::vec3 to = target->position - r->position;
    float before = angle_between(r->direction, to);
    glm::vec3 old_dir = r->direction;
    ticks(1);
    EXPECT_NEAR(angle_between(old_dir, r->direction), 0.05f * before, 1e-4f);
    EXPECT_NEAR(glm::length(r->direction), 1.0f, 1e-5f);
  }
  // Its nose follows its heading.
  glm::vec3 nose = glm::vec3(r->get_global_transform() * glm::vec4(0, 0, -1, 0));
  EXPECT_NEAR(glm::length(glm::normalize(nose) - r->direction), 0.0f, 1e-4f);
  ticks(120);
  EXPECT_TRUE(in_arena<Rocket>().empty());
  EXPECT_FLOAT_EQ(lost(target), 200.0f);
  ASSERT_EQ(in_arena<game::Explosion>().size(), 1u);
  EXPECT_FLOAT_EQ(in_arena<game::Explosion>()[0]->size, 1.2f);
}

TEST_F(SpecialTest, RocketSparesItsOwnerForFiftyUnitsOnly) {
  BaseShip* owner = ship(1, 1, {0, 0, 0});
  Rocket* r = place<Rocket>("rocket", {0, 0, 0}, {1, 0, 0}, 1);
  // About 17 units out the rocket is still close to its owner and must not go off.
  ticks(2);
  EXPECT_FALSE(r->has_exploded());
  ticks(8);  // about 83 units out
  ASSERT_GT(r->distance_traveled, 50.0f);
  // The owner is put right in the rocket's path once it has flown past the 50-unit limit; from
  // then on he is hit like any other ship.
  owner->position = r->position + glm::vec3(30, 0, 0);
  ticks(3);
  EXPECT_FLOAT_EQ(lost(owner), 200.0f);
  EXPECT_TRUE(in_arena<Rocket>().empty());
}

TEST_F(SpecialTest, RocketWithoutTargetExplodesHarmlesslyAtRange) {
  Rocket* r = place<Rocket>("rocket", {0, 0, 0}, {0, 0, -1}, 1);
  // 179 ticks at 500 units per second make about 1492 units, just short of the range of 1500
  // reached at tick 180.
  ticks(179);
  EXPECT_FALSE(r->has_exploded());
  ticks(3);
  EXPECT_TRUE(in_arena<Rocket>().empty());
  EXPECT_EQ(audio->count("rocket_explode"), 1);
}

TEST_F(SpecialTest, RocketStopsOnAsteroidsAndTurnsHalfwayFromARepel) {
  asteroid({0, 0, -100}, 5);
  place<Rocket>("rocket", {0, 0, 0}, {0, 0, -1}, 1);
  ticks(20);
  EXPECT_TRUE(in_arena<Rocket>().empty());
  Rocket* r = place<Rocket>("rocket", {500, 0, 0}, {0, 0, -1}, 1);
  // The new heading is the normalised sum of the old one and the direction away from the source:
  // (0,0,-1) + (-1,0,0) gives (-0.707, 0, -0.707).
  r->repel({510, 0, 0}, 800);  // away is -x: halfway between -z and -x
  EXPECT_NEAR(r->direction.x, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(r->direction.z, -std::sqrt(0.5f), 1e-5f);
  r->direction = {1, 0, 0};
  // Heading and away direction cancel to a zero sum here, which cannot be normalised.
  r->repel({510, 0, 0}, 800);  // straight back: no halfway, it keeps its heading
  EXPECT_NEAR(r->direction.x, 1.0f, 1e-5f);
}

TEST_F(SpecialTest, RepelGrowsThenFadesAndPushesOtherShipsOnce) {
  BaseShip* owner = ship(1, 1, {0, 0, 0});
  BaseShip* mate = ship(2, 1, {100, 0, 0});
  BaseShip* enemy = ship(3, 2, {0, 0, -100});
  BaseShip* far = ship(4, 2, {-200, 0, 0});  // its box stays beyond 150
  Repel* field = place<Repel>("repel", owner->position, {0, 0, 0}, 1);
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->is_in_group("repel"));
  EXPECT_EQ(field->get_meta("owner_id"), 1);
  EXPECT_EQ(field->collision_layer, 16u);
  // 3 is the ships' bit 1 plus the projectiles' bit 2, so asteroids on layer 4 stay outside.
  EXPECT_EQ(field->collision_mask, 3u);
  EXPECT_EQ(audio->count("repel_fire"), 1);
  glm::vec3 mate_v(0.0f), enemy_v(0.0f);
  for (int i = 0; i < 21; ++i) {
    ticks(1);
    // Only the first non-zero velocity is kept, so that the push itself is measured and not what
    // later ticks make of it.
    if (glm::length(mate->physics->velocity) > 0 && mate_v == glm::vec3(0)) mate_v = mate->physics->velocity;
    if (glm::length(enemy->physics->velocity) > 0 && enemy_v == glm::vec3(0)) enemy_v = enemy->physics->velocity;
  }
  // The push is 500 units per second straight away from the centre, and a team-mate gets it just
  // like an enemy.
  EXPECT_NEAR(mate_v.x, 500.0f, 1e-2f);
  EXPECT_NEAR(enemy_v.z, -500.0f, 1e-2f);
  EXPECT_EQ(glm::length(owner->physics->velocity), 0.0f);
  EXPECT_EQ(glm::length(far->physics->velocity), 0.0f);
  EXPECT_TRUE(field->is_finishing());  // radius 150 after 0.35 s
  EXPECT_NEAR(field->current_radius, 150.0f, 1e-3f);
  ticks(13);
  EXPECT_TRUE(in_arena<Repel>().empty());
}

TEST_F(SpecialTest, RepelTurnsForeignProjectilesAndLeavesTheOwnersAlone) {
  // Still projectiles, so that the growing field reaches them all.
  auto still = [](int owner, glm::vec3 dir) {
    // A generic lambda, so one set-up serves bullet, bomb, rocket and thor. The mine gets its own
    // below, which sets just the owner.
    return [owner, dir](auto& p) {
      p.speed = 0;
      p.owner_id = owner;
      p.direction = dir;
    };
  };
  auto* foreign_bullet = make<game::Bullet>("bullet", {60, 0, 0}, still(2, {0, 0, -1}));
  auto* own_bullet = make<game::Bullet>("bullet", {-60, 0, 0}, still(1, {0, 0, -1}));
  auto* foreign_bomb = make<game::Bomb>("bomb", {0, 0, 60}, still(2, {0, 0, -1}));
  // Held by a ref because the field destroys the mine during the ticks; the ref then tests false.
  auto foreign_mine = make<game::Mine>("mine", {0, 0, -60}, [](game::Mine& m) { m.owner_id = 2; })->ref<game::Mine>();
  auto* foreign_rocket = make<Rocket>("rocket", {40, 0, 40}, still(2, {1, 0, 0}));
  auto* thor = make<Thor>("thor", {-40, 0, 40}, still(2, {0, 0, 1}));
  ticks(1);
  place<Repel>("repel", {0, 0, 0}, {0, 0, 0}, 1);
  ticks(8);
  EXPECT_EQ(foreign_bullet->owner_id, 0);
  EXPECT_GT(foreign_bullet->direction.z, 0.5f);  // sideways to the centre: turned back
  EXPECT_EQ(own_bullet->owner_id, 1);
  EXPECT_NEAR(own_bullet->direction.z, -1.0f, 1e-6f);
  // The bomb gets a push of 400 away from the centre, which then shrinks by a factor of 0.995 per
  // tick. Two ticks leave about 396, and the tolerance of 10 allows for contact a few ticks
  // earlier or later.
  EXPECT_NEAR(foreign_bomb->inherited_velocity.z, 400.0f * std::pow(0.995f, 2.0f), 10.0f);
  EXPECT_FALSE(foreign_mine);  // blown up and gone
  EXPECT_EQ(audio->count("mine_explode"), 1);
  // Halfway between (1,0,0) and the away direction (0.707, 0, 0.707) gives an x of about 0.92.
  EXPECT_LT(foreign_rocket->direction.x, 0.99f);
  EXPECT_NEAR(thor->direction.z, 1.0f, 1e-6f);
}

TEST_F(SpecialTest, PlacerRejectsBadWordsAndVectors) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each position must be finite. The direction counts only for kinds that fly: bullet, bomb, thor
  // and rocket refuse bad ones, and 1e-9 is too short to normalise, while a mine or repel is
  // placed even with a zero or NaN direction.
  struct Case {
    const char* type;
    glm::vec3 pos, dir;
    bool placed;
  } cases[] = {
      {"bullet", {0, 0, 0}, {0, 0, -1}, true},   {"laser", {0, 0, 0}, {0, 0, -1}, false},
      {"bullet", {0, 0, 0}, {0, 0, 0}, false},   {"bullet", {nan, 0, 0}, {0, 0, -1}, false},
      {"bomb", {0, 0, 0}, {inf, 0, 0}, false},   {"thor", {0, 0, 0}, {nan, 0, 0}, false},
      {"mine", {0, 0, 0}, {0, 0, 0}, true},      {"repel", {0, 0, 0}, {nan, 0, 0}, true},
      {"mine", {0, inf, 0}, {0, 0, 0}, false},   {"rocket", {0, 0, 0}, {1e-9f, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game::place_projectile(arena, c.type, c.pos, c.dir, 1) != nullptr, c.placed) << c.type;
  EXPECT_EQ(game::place_projectile(nullptr, "bullet", {}, {0, 0, -1}, 1), nullptr);
  vz::SceneTree bare;  // no projectile scenes registered
  EXPECT_EQ(game::place_projectile(bare.get_root(), "bullet", {}, {0, 0, -1}, 1), nullptr);
}

TEST_F(SpecialTest, PlacerTakesLevelAndTeamFromTheGameManagersShip) {
  auto* players = tree.get_root()->add_child(std::make_unique<FakePlayers>());
  // The ship stands well away from the shots; only its levels and team matter here.
  BaseShip* s = ship(4, 2, {500, 0, 500});
  players->ships = {s};
  s->bullet_level = 4;
  s->bomb_level = 3;
  auto* b = place<game::Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 4);
  auto* bomb = place<game::Bomb>("bomb", {0, 0, 100}, {0, 0, -1}, 4);
  auto* m = place<game::Mine>("mine", {0, 0, 200}, {0, 0, 0}, 4);
  auto* t = place<Thor>("thor", {0, 0, 300}, {0, 0, -1}, 4);
  EXPECT_EQ(b->level, 4);
  EXPECT_EQ(b->owner_team, 2);
  EXPECT_EQ(bomb->level, 3);
  EXPECT_EQ(m->team, 2);
  EXPECT_EQ(t->owner_team, 2);
  // The lookup gives null for id 77, and the shot falls back to level 1 and team 0.
  auto* stranger = place<game::Bullet>("bullet", {0, 0, 0}, {0, 0, -1}, 77);
  EXPECT_EQ(stranger->level, 1);
  EXPECT_EQ(stranger->owner_team, 0);
}

}  // namespace

namespace {

// The weapons table's factories tune these scenes by field name; fields a
// kind lacks stay inert.
TEST_F(SpecialTest, WeaponFactoriesTuneTheProjectileScenes) {
  // The direction goes in with length 2 and must come out normalised, while the bomb's inherited
  // velocity below keeps its length of 5.
  auto bullet = game::WeaponSystem::create_bullet_projectile(tree.scenes(), 3, {1, 0, 2}, {0, 0, 2}, 42);
  auto* b = dynamic_cast<game::Bullet*>(bullet.get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->level, 3);
  EXPECT_EQ(b->owner_id, 42);
  EXPECT_FLOAT_EQ(b->damage, 40.0f);
  EXPECT_EQ(b->direction, glm::vec3(0, 0, 1));
  EXPECT_EQ(b->position, glm::vec3(1, 0, 2));
  auto bomb = game::WeaponSystem::create_bomb_projectile(tree.scenes(), 2, {}, {1, 0, 0}, {5, 0, 0}, 3);
  auto* bo = dynamic_cast<game::Bomb*>(bomb.get());
  ASSERT_TRUE(bo);
  EXPECT_EQ(bo->inherited_velocity, glm::vec3(5, 0, 0));
  EXPECT_FLOAT_EQ(bo->blast_radius, 100.0f);
  auto mine = game::WeaponSystem::create_mine(tree.scenes(), {}, 4, 2);
  auto* m = dynamic_cast<game::Mine*>(mine.get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->team, 2);
  EXPECT_EQ(m->owner_id, 4);
  auto* thor = dynamic_cast<Thor*>(tree.scenes().instantiate(Thor::SCENE).release());
  // Takes the instance over, since it never enters a tree that would free it.
  std::unique_ptr<Thor> owned(thor);
  // An unknown field name is reported by false and nothing more, so a factory may offer a field
  // that a projectile lacks.
  EXPECT_FALSE(thor->set_property("penetrates_walls", true));
  EXPECT_FALSE(dynamic_cast<game::PropertyTarget*>(m)->set_property("direction", vz::Variant{{"x", 1}}));
}

}  // namespace
