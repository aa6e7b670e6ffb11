/*
 * Drives prize pickups through a real scene tree: the weighted draw of a kind, the look taken from
 * the table, bobbing, expiry, bursts, and what a ship gains by touching one. The fixture owns the
 * tree and keeps raw pointers to nodes the tree owns, so a test has to stop using a pointer once
 * its node may have been freed. Time moves only when a test steps the tree, which makes ages and
 * timers exact. Random draws come from the tree's seeded generator, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/pickups/pickup_scenes.h"
#include "scripts/pickups/prize.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/projectile_placer.h"
#include "scripts/projectiles/projectile_scenes.h"
#include "scripts/ships/base_ship.h"
#include "tests/support/fake_audio.h"

using game::BaseShip;
using game::Prize;
using Kind = game::Prize::PrizeType;

namespace {

// One step at 60 Hz; 61 of these make about 1.017 s, just past a one-second effect.
constexpr double TICK = 1.0 / 60.0;
constexpr double PI = 3.14159265358979323846;

using testing_support::FakeAudio;

class PrizeTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  FakeAudio* audio = nullptr;
  vz::Node3D* arena = nullptr;
  // Scenes are registered first because prizes and projectiles are instantiated from them by name.
  // The fixed seed gives each test the same draws whichever tests ran before it.
  void SetUp() override {
    game::register_pickup_scenes(tree.scenes());
    game::register_projectile_scenes(tree.scenes());
    tree.random().seed(42);
    audio = tree.get_root()->add_child(std::make_unique<FakeAudio>());
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
  }
  // Builds a ship that is undocked and initialized before it enters the tree. Recharge is switched
  // off afterwards, since otherwise energy would creep up during the ticks and the exact energy
  // comparisons would fail.
  BaseShip* ship(glm::vec3 pos) {
    auto s = std::make_unique<BaseShip>("Ship");
    s->player_id = 1;
    s->position = pos;
    s->is_docked = false;
    s->is_initialized = true;
    BaseShip* raw = arena->add_child(std::move(s));
    raw->energy->recharge_rate = 0.0f;
    return raw;
  }
  // Counts only prizes still in play. A collected prize can remain a child until the tree deletes
  // it, so those already queued for deletion are skipped.
  std::vector<Prize*> prizes() const {
    std::vector<Prize*> out;
    for (vz::Node* c : arena->get_children())
      if (auto* p = dynamic_cast<Prize*>(c); p && !p->is_queued_for_deletion()) out.push_back(p);
    return out;
  }
  // Gives null if the child is missing or of another type; the tests dereference the result
  // directly.
  vz::MeshInstance* outer(Prize* p) { return dynamic_cast<vz::MeshInstance*>(p->find_child("OuterCube", false)); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tree.step(TICK);
  }
};

// With 149 * 2000 draws a kind of weight w is expected w * 2000 times. For a weight of 10 that is
// 20000 with a sigma near 137, so five sigma allow about 683 either way. Changing a weight means
// changing the total of 149 here too.
TEST_F(PrizeTest, WeightsHoldOverManySeededDraws) {
  EXPECT_EQ(Prize::total_weight(), 149);
  const int n = 149 * 2000;
  std::map<int, int> counts;
  for (int i = 0; i < n; ++i) counts[static_cast<int>(Prize::draw_kind(tree.random()))]++;
  // Uses count() because indexing the map would insert an entry for the very kind that must be
  // absent.
  EXPECT_EQ(counts.count(static_cast<int>(Kind::RANDOM)), 0u);
  for (int k = 0; k < Prize::KIND_COUNT; ++k) {
    const double p = Prize::PRIZE_CONFIGS[k].weight / 149.0;
    const double sigma = std::sqrt(n * p * (1 - p));
    EXPECT_NEAR(counts[k], n * p, 5 * sigma) << Prize::PRIZE_CONFIGS[k].name;
  }
}

TEST_F(PrizeTest, RandomKindIsDrawnOnEnteringAndAnExplicitKindStays) {
  for (int i = 0; i < 50; ++i) {
    auto node = tree.scenes().instantiate(Prize::SCENE);
    auto* p = dynamic_cast<Prize*>(node.get());
    ASSERT_TRUE(p);
    // Instantiating alone leaves the kind undrawn; the draw happens when the node enters the tree.
    EXPECT_EQ(p->prize_type, Kind::RANDOM);
    // Ownership moves to the arena here, so p stays valid although node is now empty.
    arena->add_child(std::move(node));
    EXPECT_NE(p->prize_type, Kind::RANDOM);
    ASSERT_TRUE(p->config);
    // Compares addresses, not contents: config points into the shared table, indexed by the enum's
    // value. The enum and the table therefore have to keep the same order.
    EXPECT_EQ(p->config, &Prize::PRIZE_CONFIGS[static_cast<int>(p->prize_type)]);
  }
  Prize* x = Prize::spawn_prize(arena, {1, 2, 3}, Kind::XRADAR);
  EXPECT_EQ(x->prize_type, Kind::XRADAR);
  EXPECT_EQ(x->position, glm::vec3(1, 2, 3));
  // The height at spawning is kept as the middle of the bobbing; position.y itself moves away from
  // it later.
  EXPECT_FLOAT_EQ(x->start_y, 2.0f);
}

TEST_F(PrizeTest, LookAndColliderFollowTheKind) {
  Prize* p = Prize::spawn_prize(arena, {}, Kind::BOMB_UPGRADE);
  EXPECT_EQ(p->collision_layer, 8u);
  EXPECT_EQ(p->collision_mask, 1u);
  auto* shape = dynamic_cast<vz::CollisionShape*>(p->find_child("CollisionShape", false));
  ASSERT_TRUE(shape);
  // The collider, 2.0 wide, is larger than the visible outer cube of 1.5, so a prize is touched
  // slightly before the cube is.
  EXPECT_EQ(shape->shape.size, glm::vec3(2.0f));
  auto* o = outer(p);
  EXPECT_EQ(o->mesh->size, glm::vec3(1.5f));
  EXPECT_EQ(glm::vec3(o->material->albedo_color), glm::vec3(1.0f, 0.4f, 0.0f));
  // The emission and the light further down share the glow colour, which differs from the cube's
  // own albedo in green: 0.3 against 0.4.
  EXPECT_EQ(o->material->emission, glm::vec3(1.0f, 0.3f, 0.0f));
  EXPECT_FLOAT_EQ(o->material->emission_energy, 3.0f);
  auto* core = dynamic_cast<vz::MeshInstance*>(p->find_child("InnerCore", false));
  EXPECT_EQ(core->mesh->size, glm::vec3(0.8f));
  EXPECT_FLOAT_EQ(core->material->albedo_color.a, 0.8f);
  EXPECT_FLOAT_EQ(core->material->emission_energy, 5.0f);
  auto* light = dynamic_cast<vz::OmniLight*>(p->find_child("Light", false));
  EXPECT_EQ(light->color, glm::vec3(1.0f, 0.3f, 0.0f));
  EXPECT_FLOAT_EQ(light->range, 5.0f);
}

TEST_F(PrizeTest, BobsAndSpins) {
  Prize* p = Prize::spawn_prize(arena, {0, 5, 0}, Kind::ENERGY);
  for (double t : {0.25, 0.8, 1.6}) {
    while (p->time_alive + 1e-9 < t) tree.step(0.05);
    EXPECT_NEAR(p->position.y, 5.0 + std::sin(p->time_alive * 2.0) * 0.3, 1e-4) << t;
    // The last sample, 1.6 s, is about 2.51 radians, still under half a turn, so the comparison
    // holds whether or not the angle is wrapped.
    EXPECT_NEAR(p->rotation.y, p->time_alive * PI / 2.0, 1e-3) << t;  // a turn every 4 s
  }
  // The checks in the loop follow time_alive itself; this one uses the fixed age, sin(2 * 1.6),
  // and so also proves that the clock kept pace with the steps.
  EXPECT_NEAR(p->position.y, 5.0 + std::sin(3.2) * 0.3, 1e-3);
}

TEST_F(PrizeTest, FadesBlinksAndGoesAtTheEndOfItsLife) {
  Prize* p = Prize::spawn_prize(arena, {}, Kind::THOR);
  auto step_to = [&](double t) {
    while (p->time_alive + 1e-6 < t) tree.step(0.05);
  };
  step_to(26.5);
  EXPECT_FLOAT_EQ(outer(p)->material->albedo_color.a, 1.0f);
  step_to(28.5);
  // The fade is half done at 28.5 s, while at 26.5 s it had not begun.
  EXPECT_NEAR(p->get_outer_alpha(), 0.5f, 1e-3f);
  EXPECT_TRUE(p->visible);
  // Samples lie in the middle of a tenth, so rounding cannot tip them into the next: 29.05 falls
  // in tenth 290, 29.15 in 291 and 29.25 in 292.
  step_to(29.05);
  EXPECT_TRUE(p->visible);  // whole tenths even: shown
  step_to(29.15);
  EXPECT_FALSE(p->visible);  // odd: hidden
  step_to(29.25);
  EXPECT_TRUE(p->visible);
  step_to(30.0);
  // step_to may stop a hair below 30.0, so one more step makes sure the lifetime has passed.
  tree.step(0.05);
  ASSERT_TRUE(p->is_expiring());
  // A handle that turns false when the node is deleted. The raw pointer must not be read after the
  // following steps, which cover 0.35 s of the expiry.
  auto ref = p->ref<Prize>();
  for (int i = 0; i < 7; ++i) tree.step(0.05);
  EXPECT_FALSE(ref);
}

TEST_F(PrizeTest, WithoutALifetimeItNeverExpires) {
  Prize* p = Prize::spawn_prize(arena, {}, Kind::ENERGY);
  // Zero means no limit, not instant expiry. The 45 s stepped below go well past the 30 s at which
  // a default prize ends.
  p->lifetime = 0.0;
  for (int i = 0; i < 45; ++i) tree.step(1.0);
  ASSERT_EQ(prizes().size(), 1u);
  EXPECT_TRUE(p->visible);
  EXPECT_FLOAT_EQ(p->get_outer_alpha(), 1.0f);
}

TEST_F(PrizeTest, BurstsSitOnACircleAndNamesFollowTheTable) {
  auto four = Prize::spawn_prize_burst(arena, {10, 0, 10}, 4);
  ASSERT_EQ(four.size(), 4u);
  // Radius 3 in the ground plane, starting at +x and turning towards +z; with four prizes the
  // angle between neighbours is 90 degrees.
  const glm::vec3 offsets[] = {{3, 0, 0}, {0, 0, 3}, {-3, 0, 0}, {0, 0, -3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(glm::length(four[i]->position - (glm::vec3(10, 0, 10) + offsets[i])), 0.0f, 1e-5f) << i;
    EXPECT_NE(four[i]->prize_type, Kind::RANDOM);
  }
  EXPECT_EQ(Prize::spawn_prize_burst(arena, {}, 5).size(), 5u);
  EXPECT_TRUE(Prize::spawn_prize_burst(arena, {}, 0).empty());
  // A count of zero or less and a null parent both give an empty list and no prize.
  EXPECT_TRUE(Prize::spawn_prize_burst(arena, {}, -2).empty());
  EXPECT_TRUE(Prize::spawn_prize_burst(nullptr, {}, 3).empty());
  EXPECT_STREQ(Prize::get_prize_name(Kind::RANDOM), "Unknown");
  EXPECT_STREQ(Prize::get_prize_name(Kind::XRADAR), "X-Radar");
  EXPECT_STREQ(Prize::get_prize_name(Kind::FULL_ENERGY), "Full Energy");
}

// Every kind, taken by a ship: what the ship gains, with the shared steps.
TEST_F(PrizeTest, EachKindActsOnTheCollectingShip) {
  // One row per situation: before() puts the ship into a state, check() reads it one tick after
  // the prize was spawned.
  struct Case {
    Kind kind;
    std::function<void(BaseShip&)> before;
    std::function<void(const BaseShip&)> check;
  };
  auto nothing = [](BaseShip&) {};
  // Energy adds 500 up to the maximum of 1000, so 200 becomes 700 and 900 stops at 1000. Bullets
  // start at level 1 and stop at 4. The rows for BRICK, DECOY and PORTAL check that a ship value
  // keeps its starting amount; the shared steps below still apply to them.
  const Case cases[] = {
      {Kind::ENERGY, [](BaseShip& s) { s.energy->current_energy = 200; },
       [](const BaseShip& s) { EXPECT_FLOAT_EQ(s.energy->current_energy, 700); }},
      {Kind::ENERGY, [](BaseShip& s) { s.energy->current_energy = 900; },
       [](const BaseShip& s) { EXPECT_FLOAT_EQ(s.energy->current_energy, 1000); }},
      {Kind::FULL_ENERGY, [](BaseShip& s) { s.energy->current_energy = 10; },
       [](const BaseShip& s) { EXPECT_FLOAT_EQ(s.energy->current_energy, 1000); }},
      {Kind::BULLET_UPGRADE, nothing, [](const BaseShip& s) { EXPECT_EQ(s.bullet_level, 2); }},
      {Kind::BULLET_UPGRADE, [](BaseShip& s) { s.bullet_level = 4; },
       [](const BaseShip& s) { EXPECT_EQ(s.bullet_level, 4); }},
      {Kind::BOMB_UPGRADE, nothing, [](const BaseShip& s) { EXPECT_EQ(s.bomb_level, 2); }},
      {Kind::MINE, nothing, [](const BaseShip& s) { EXPECT_EQ(s.mine_count, 3); }},
      {Kind::BURST, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_burst); }},
      {Kind::THOR, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_thor); }},
      {Kind::REPEL, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_repel); }},
      {Kind::ROCKET, nothing, [](const BaseShip& s) { EXPECT_EQ(s.rocket_count, 3); }},
      {Kind::BRICK, nothing, [](const BaseShip& s) { EXPECT_EQ(s.mine_count, 0); }},
      {Kind::DECOY, nothing, [](const BaseShip& s) { EXPECT_EQ(s.rocket_count, 0); }},
      {Kind::PORTAL, nothing, [](const BaseShip& s) { EXPECT_EQ(s.bullet_level, 1); }},
      {Kind::CLOAK, nothing,
       [](const BaseShip& s) {
         EXPECT_TRUE(s.is_cloaked);
         // Compared exactly, whereas the other timed effects only need more than 19.9, which
         // leaves room for a tick of countdown.
         EXPECT_FLOAT_EQ(s.cloak_timer, 20.0f);
       }},
      {Kind::STEALTH, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_stealth && s.stealth_timer > 19.9f); }},
      {Kind::XRADAR, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_x_radar && s.xradar_timer > 19.9f); }},
      {Kind::ANTIWARP, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_antiwarp && s.antiwarp_timer > 19.9f); }},
      {Kind::SHIELD, nothing,
       [](const BaseShip& s) {
         EXPECT_TRUE(s.has_shield && s.shield_timer > 19.9f);
         EXPECT_TRUE(s.shield_effect->visible);
       }},
      {Kind::SUPER, nothing,
       [](const BaseShip& s) {
         EXPECT_TRUE(s.has_super);
         // Both levels jump from 1 to 4 in one pickup, the same level at which the bullet upgrade
         // stops.
         EXPECT_EQ(s.bullet_level, 4);
         EXPECT_EQ(s.bomb_level, 4);
       }},
      {Kind::MULTIFIRE, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_multifire && s.multifire_timer > 19.9f); }},
      {Kind::BOUNCE, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_bounce && s.bounce_timer > 19.9f); }},
      {Kind::PROXIMITY, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_proximity); }},
      {Kind::SHRAPNEL, nothing, [](const BaseShip& s) { EXPECT_TRUE(s.has_shrapnel); }},
  };
  float x = 0;
  // Each row gets a new ship, so bounty and flags start fresh and a bounty of exactly 1 is
  // meaningful.
  for (const Case& c : cases) {
    SCOPED_TRACE(Prize::get_prize_name(c.kind));
    BaseShip* s = ship({x, 0, 0});
    c.before(*s);
    // Two signals are recorded: the prize reports kind and ship, the ship reports a string. The
    // handlers capture these locals by reference, so neither may fire after the row ends.
    std::vector<std::pair<Kind, BaseShip*>> heard;
    std::vector<std::string> names;
    s->prize_collected.connect([&](std::string n) { names.push_back(n); });
    // Spawned 5 units from the ship, near enough to be taken within the single tick below.
    Prize* p = Prize::spawn_prize(arena, {x + 5, 0, 0}, c.kind);
    p->collected.connect([&](Kind k, BaseShip* who) { heard.emplace_back(k, who); });
    // The fake keeps sounds from earlier rows, so only the growth since this point counts.
    const auto played = audio->played.size();
    ticks(1);
    c.check(*s);
    EXPECT_EQ(s->bounty, 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, c.kind);
    EXPECT_EQ(heard[0].second, s);
    EXPECT_EQ(names.size(), 1u);
    ASSERT_EQ(audio->played.size(), played + 1);
    EXPECT_EQ(audio->played.back(), "prize_collect");
    // The particles are a child of the arena, not of the prize, and so outlive it.
    auto* burst = dynamic_cast<vz::Particles3D*>(arena->find_child("PrizeCollect", false));
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->amount, 20);
    EXPECT_EQ(glm::vec3(burst->color_ramp[0].second), Prize::PRIZE_CONFIGS[static_cast<int>(c.kind)].glow);
    EXPECT_TRUE(prizes().empty());
    ticks(61);  // the burst goes after a second
    // The burst is looked up by name, so a leftover would be mistaken for the next row's burst.
    EXPECT_FALSE(arena->find_child("PrizeCollect", false));
    s->queue_free();
    // Lets the tree carry out the queued deletion before the next ship arrives, 200 units further
    // on.
    ticks(1);
    x += 200;
  }
}

TEST_F(PrizeTest, DeadShipsAndProjectilesDoNotTakePrizes) {
  BaseShip* s = ship({0, 0, 0});
  // The dead ship sits exactly on the prize, so only its state can keep the prize from being
  // taken.
  s->die(0);
  Prize::spawn_prize(arena, {0, 0, 0}, Kind::ENERGY);
  ticks(3);
  EXPECT_EQ(prizes().size(), 1u);
  EXPECT_EQ(s->bounty, 0);
  // Fired along -z at a prize 40 units ahead, 500 units from the dead ship so that the two
  // situations do not mix.
  auto* bullet = dynamic_cast<game::Bullet*>(game::place_projectile(arena, "bullet", {500, 0, 40}, {0, 0, -1}, 7));
  Prize::spawn_prize(arena, {500, 0, 0}, Kind::THOR);
  ticks(5);
  // Two, because the prize beside the dead ship is still lying there.
  EXPECT_EQ(prizes().size(), 2u);
  ASSERT_TRUE(bullet);
  EXPECT_FALSE(bullet->is_spent());
}

}  // namespace
