// The star's burn and flares, the black hole's pull and gamble, and the
// destructible asteroid.
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/physics/area.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/cosmic/asteroid.h"
#include "scripts/cosmic/black_hole.h"
#include "scripts/cosmic/star.h"
#include "scripts/pickups/prize.h"
#include "tests/arena/arena_fixture.h"

using arena_test::ArenaFixture;
using game::Asteroid;
using game::BaseShip;
using game::BlackHole;
using game::Star;

namespace {

// Puts ships, stars and holes straight under the root with no arena, so nothing but the hazard
// under test and the ships themselves acts.
class HazardTest : public ArenaFixture {
 public:
  // A ship out of dock that neither recharges nor moves by itself.
  BaseShip* flying_ship(glm::vec3 at, int player_id = 5) {
    // The energy is filled after recharging is switched off, so lost() starts at zero and then
    // shows only what was taken from the ship. The flags are set after the ship has entered the
    // tree.
    auto ship = new_ship();
    ship->position = at;  // placed before it enters: a later move would sweep
    ship->player_id = player_id;
    BaseShip* s = tree.get_root()->add_child(std::move(ship));
    s->is_docked = false;
    s->is_initialized = true;
    s->energy->recharge_rate = 0.0f;
    s->energy->set_full();
    return s;
  }
  float lost(const BaseShip* s) const { return s->energy->get_effective_max() - s->energy->current_energy; }
  // Steps whole frames of 1/60 s. Rounding, rather than cutting off, keeps a product just under a
  // whole number from losing a frame.
  void frames(double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60.0)); ++i) tree.step(1.0 / 60.0);
  }
  // Type and flares are set before the star enters the tree. It stays at the origin, so a ship's
  // coordinates give its distance directly.
  Star* make_star(Star::StarType type = Star::StarType::YELLOW_DWARF, bool flares = false) {
    auto s = std::make_unique<Star>();
    s->star_type = type;
    s->flare_enabled = flares;
    return tree.get_root()->add_child(std::move(s));
  }
};

// The share of 3.75 % at distance 100 equals 5 % * (1 - 100 / 400), a burn that fades to nothing
// at twice the radius of 200. At 399 that leaves 0.0125 %, under the 0.1 % limit, and at 450
// nothing.
TEST_F(HazardTest, StarBurnsByProximityEveryHalfSecond) {
  Star* star = make_star();
  EXPECT_FLOAT_EQ(star->get_actual_radius(), 200.0f);
  auto* area = star->get_node_as<vz::Area>("DamageArea");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->collision_mask, 1u);
  BaseShip* near = flying_ship({100.0f, 0.0f, 0.0f}, 1);
  BaseShip* edge = flying_ship({0.0f, 0.0f, 399.0f}, 2);
  BaseShip* out = flying_ship({0.0f, 0.0f, -450.0f}, 3);
  const float max = near->energy->get_effective_max();
  tree.step(1.0 / 60.0);  // entry: the first burn at once
  EXPECT_NEAR(lost(near), max * 0.0375f, 0.01f);
  frames(0.5);
  EXPECT_NEAR(lost(near), 2 * max * 0.0375f, 0.01f);
  EXPECT_LT(lost(edge), max * 0.001f);
  EXPECT_FLOAT_EQ(lost(out), 0.0f);

  // Out and back within half a second: still one burn per half second.
  near->set_global_position({0.0f, 0.0f, 600.0f});
  frames(0.1);
  near->set_global_position({100.0f, 0.0f, 0.0f});
  frames(0.4);
  EXPECT_NEAR(lost(near), 3 * max * 0.0375f, 0.01f);
}

// The three measured ships stand at the same distance of 1150, so the ordinary burn takes the same
// from each and can be subtracted. One is in the open, one has a rock in front of it, one has
// another ship.
TEST_F(HazardTest, FlaresHurtExposedShipsAndCoverProtects) {
  Star* star = make_star(Star::StarType::RED_GIANT, true);  // 15 %, actual radius 600
  star->flare_interval = {60.0f, 30.0f};  // reversed: read the right way round
  BaseShip* exposed = flying_ship({0.0f, 0.0f, 1150.0f}, 1);
  BaseShip* behind_rock = flying_ship({1150.0f, 0.0f, 0.0f}, 2);
  BaseShip* behind_ship = flying_ship({-1150.0f, 0.0f, 0.0f}, 3);
  flying_ship({-1000.0f, 0.0f, 0.0f}, 4);  // the shield of ship 3, exposed itself
  auto rock = std::make_unique<Asteroid>();
  rock->position = {1000.0f, 0.0f, 0.0f};
  rock->size = 20.0f;
  tree.get_root()->add_child(std::move(rock));
  tree.step(1.0 / 60.0);
  EXPECT_GE(star->next_flare_time, 30.0);
  EXPECT_LE(star->next_flare_time, 60.0);
  const float burn_before = lost(exposed);

  // Copied so the target stays fixed. The loop stops at most one frame past 3.02 s before the
  // flare; as a frame is about 0.0167 s, the warning at 3 s has not begun yet. The three frames
  // after it cross that point.
  const double flare_at = star->next_flare_time;
  while (star->flare_timer < flare_at - 3.0 - 0.02) tree.step(1.0 / 60.0);
  EXPECT_FALSE(star->is_flare_warning);
  frames(0.05);
  EXPECT_TRUE(star->is_flare_warning);
  frames(0.45);
  EXPECT_GT(star->get_light_energy(), 1.2f);  // pulsing up from 0.8
  // Taken before the last part of the countdown, in which burns go on; the differences below
  // therefore contain burn as well as flare.
  const float exposed_before = lost(exposed);
  const float rock_before = lost(behind_rock);
  const float ship_before = lost(behind_ship);
  while (!star->is_flare_active) tree.step(1.0 / 60.0);
  // The burn runs beside the flare: count only what the flare took.
  const float burn = (lost(behind_rock) - rock_before);
  // The flare's 150 is meant per 1000 of maximum energy, so a ship with a maximum of 1500 would
  // lose 225.
  EXPECT_NEAR(lost(exposed) - exposed_before - burn, 150.0f * exposed->energy->get_effective_max() / 1000.0f, 0.5f);
  EXPECT_NEAR(lost(behind_ship) - ship_before, burn, 0.01f);
  (void)burn_before;

  // The two waits bracket the flare's length of 2 s: still active after 1.9, over after 2.1. The
  // timer has then restarted and shows only about the last 0.1 s.
  frames(1.9);
  EXPECT_TRUE(star->is_flare_active);
  frames(0.2);
  EXPECT_FALSE(star->is_flare_active);  // a new cycle 2 s after the flare
  EXPECT_LT(star->flare_timer, 0.2);
}

TEST_F(HazardTest, WithoutFlaresTheBurnGoesOn) {
  Star* star = make_star(Star::StarType::NEUTRON, false);
  BaseShip* s = flying_ship({1.0f, 0.0f, 0.0f});
  // At 10 % a second the ship would last about ten seconds, so two minutes leave ample room and
  // also show that neither flare flag is ever left set.
  frames(120.0);
  EXPECT_FALSE(star->is_flare_warning);
  EXPECT_FALSE(star->is_flare_active);
  EXPECT_FALSE(s->is_alive);  // 10 % a second at the centre
}

TEST_F(HazardTest, BlackHoleOddsAndPull) {
  struct Case {
    int roll;
    const char* outcome;
  };
  // Each outcome is tested at the first and last roll of its band. The bands are 40, 25, 20, 10
  // and 5 wide, together the rolls 0 to 99.
  for (const Case& c : {Case{0, "safe_warp"}, Case{39, "safe_warp"}, Case{40, "clan_warp"}, Case{64, "clan_warp"},
                        Case{65, "destroyed"}, Case{84, "destroyed"}, Case{85, "treasure"}, Case{94, "treasure"},
                        Case{95, "legendary"}, Case{99, "legendary"}}) {
    SCOPED_TRACE(c.roll);
    EXPECT_STREQ(BlackHole::outcome_for_roll(c.roll), c.outcome);
  }
  BlackHole hole;
  // Both values fit 500000 / d² with d held to at least 1: at 50 it is 500000 / 2500 = 200, while
  // at 0.5 the bare formula would give 2000000. Without that floor the pull would grow without
  // limit at the centre.
  EXPECT_FLOAT_EQ(hole.pull_at(50.0f), 200.0f);
  EXPECT_FLOAT_EQ(hole.pull_at(0.5f), 500000.0f);

  BlackHole* h = tree.get_root()->add_child(BlackHole::build_scene());
  BaseShip* s = flying_ship({50.0f, 0.0f, 0.0f});
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(h->get_ships_in_gravity_well(), std::vector<BaseShip*>{s});
  EXPECT_LT(s->physics->velocity.x, -2.0f);  // pulled toward the centre
}

TEST_F(HazardTest, TheGambleComesOneSecondAfterTheHorizon) {
  auto scene = BlackHole::build_scene();
  scene->gravity_strength = 0.01f;  // a weak pull, so nothing falls back in
  BlackHole* h = tree.get_root()->add_child(std::move(scene));
  std::vector<std::string> outcomes;
  h->gamble_result.connect([&](BaseShip*, const std::string& o, const std::string&) { outcomes.push_back(o); });
  int crossed = 0;
  h->ship_entered_event_horizon.connect([&](BaseShip*) { ++crossed; });

  // Warping is switched on before the move, so the ship is never inside the horizon without it.
  // Two seconds is longer than the wait for a gamble, so one started by mistake would show up.
  BaseShip* warping = flying_ship({100.0f, 0.0f, 0.0f}, 1);
  warping->set_warping(true);
  warping->set_global_position({5.0f, 0.0f, 0.0f});
  frames(2.0);
  EXPECT_EQ(crossed, 0);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(h->get_ships_in_gravity_well(), std::vector<BaseShip*>{warping});  // still pulled
  warping->set_global_position({0.0f, 0.0f, 140.0f});

  BaseShip* s = flying_ship({5.0f, 0.0f, 5.0f}, 2);
  const glm::vec3 scale = s->mesh ? s->mesh->scale : glm::vec3(1.0f);
  tree.step(1.0 / 60.0);
  EXPECT_EQ(crossed, 1);
  EXPECT_TRUE(h->is_waiting_for_gamble(s));
  // The frame already stepped plus 0.9 s stays short of the one second delay; the further 0.2 s
  // passes it.
  s->set_global_position({60.0f, 0.0f, 0.0f});  // leaving does not save it
  frames(0.9);
  EXPECT_TRUE(outcomes.empty());
  frames(0.2);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(s->mesh);
  EXPECT_EQ(s->mesh->scale, scale);  // the stretch ends with the gamble
}

TEST_F(HazardTest, OutcomesOfTheGamble) {
  BlackHole* h = tree.get_root()->add_child(BlackHole::build_scene());
  // Moved far away so that its pull does not disturb the ships below. The outcomes are applied by
  // direct call, without a roll.
  h->position = {3000.0f, 0.0f, 3000.0f};

  BaseShip* docked = flying_ship({0.0f, 0.0f, 500.0f}, 1);
  // flying_ship clears this flag, so it is set again here. An outcome that the dock blocks returns
  // an empty string.
  docked->is_docked = true;
  EXPECT_EQ(h->apply_outcome(docked, "destroyed"), "");
  EXPECT_TRUE(docked->is_alive);
  BaseShip* grace = flying_ship({0.0f, 0.0f, 600.0f}, 2);
  grace->_undock_grace_timer = 5.0f;
  h->apply_outcome(grace, "destroyed");
  EXPECT_TRUE(grace->is_alive);
  // The counterpart to the two protected ships: with neither dock nor grace, the same outcome
  // kills.
  BaseShip* flying = flying_ship({0.0f, 0.0f, 700.0f}, 3);
  h->apply_outcome(flying, "destroyed");
  EXPECT_FALSE(flying->is_alive);

  BaseShip* lucky = flying_ship({0.0f, 0.0f, 800.0f}, 4);
  // Low energy and some speed are set first, so that the refill and the stop can be seen.
  lucky->energy->current_energy = 10.0f;
  lucky->physics->velocity = {50.0f, 0.0f, 0.0f};
  const std::string where = h->apply_outcome(lucky, "legendary");
  EXPECT_TRUE(where == "public" || where == "alpha" || where == "beta" || where == "gamma");
  const glm::vec3 p = lucky->get_global_position();
  EXPECT_LE(std::abs(p.x), 100.0f);
  EXPECT_LE(std::abs(p.z), 100.0f);
  EXPECT_EQ(lucky->physics->velocity, glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(lucky->energy->current_energy, lucky->energy->get_effective_max());
  // The teleport's 2 s grace does not cut the 30 s short.
  frames(29.5);
  EXPECT_TRUE(lucky->energy->is_invulnerable);
  frames(1.0);
  EXPECT_FALSE(lucky->energy->is_invulnerable);

  BaseShip* warped = flying_ship({0.0f, 0.0f, 900.0f}, 5);
  EXPECT_EQ(h->apply_outcome(warped, "clan_warp"), "public");  // the local pilot is in no clan
  EXPECT_TRUE(warped->energy->is_invulnerable);
  // A plain warp gives only the teleport's 2 s, which 2.1 s outlasts.
  frames(2.1);
  EXPECT_FALSE(warped->energy->is_invulnerable);
}

// Damage is twice the impact speed: 60 gives 120 and breaks the rock at once, 30 gives 60 and
// needs a second contact. The limit of five contacts ends the loop if a rock never breaks.
TEST_F(HazardTest, AsteroidBreaksAfterEnoughRammingAndOnlyOnce) {
  struct Case {
    float impact_speed;
    int contacts_to_break;
  };
  for (const Case& c : {Case{60.0f, 1}, Case{30.0f, 2}}) {
    SCOPED_TRACE(c.impact_speed);
    Asteroid* a = Asteroid::spawn_asteroid(tree.get_root(), {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(a->is_in_group("asteroids"));
    EXPECT_EQ(a->collision_layer, Asteroid::ASTEROID_LAYER);
    int destroyed = 0;
    a->destroyed.connect([&](glm::vec3) { ++destroyed; });
    int contacts = 0;
    while (!a->is_destroyed() && contacts < 5) {
      a->take_damage(c.impact_speed * 2.0f, 0);
      ++contacts;
    }
    EXPECT_EQ(contacts, c.contacts_to_break);
    a->take_damage(500.0f, 0);  // damage that still arrives is ignored
    EXPECT_EQ(destroyed, 1);
    // The broken asteroid can still be called until the tree steps; this frame lets it go before
    // the next case spawns another at the same place.
    tree.step(1.0 / 60.0);
  }
}

TEST_F(HazardTest, AFlashDoesNotOutliveTheAsteroid) {
  Asteroid* a = Asteroid::spawn_asteroid(tree.get_root(), {0.0f, 0.0f, 0.0f});
  a->take_damage(10.0f);
  auto* rock = a->get_node_as<vz::MeshInstance>("Rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_TRUE(rock->material->emission_enabled);
  frames(0.1);
  EXPECT_FALSE(rock->material->emission_enabled);
  // Starts a second flash and breaks the rock in the same frame, so the end of the flash is still
  // pending when the asteroid goes.
  a->take_damage(10.0f);
  a->take_damage(100.0f);
  frames(0.2);  // the flash's end finds nothing left to touch
  EXPECT_EQ(tree.get_root()->find_child("Asteroid", false), nullptr);
}

// At three in ten, 400 asteroids should leave about 120 prizes. The limits of 90 and 150 are a
// little over three standard deviations (about 9) away, and the fixture's fixed seed makes the
// draw repeatable.
TEST_F(HazardTest, AboutThreeDestroyedAsteroidsInTenLeaveAPrize) {
  for (bool drops : {false, true}) {
    SCOPED_TRACE(drops);
    // Each round has its own parent, so the count finds only the prizes of that round.
    auto* field = tree.get_root()->add_child(std::make_unique<vz::Node3D>(drops ? "On" : "Off"));
    for (int i = 0; i < 400; ++i) {
      Asteroid* a = Asteroid::spawn_asteroid(field, {static_cast<float>(i) * 60.0f, 0.0f, 0.0f}, 10.0f);
      // Has to be set before the damage, because the blow that breaks the asteroid also decides on
      // the prize.
      a->drops_prizes = drops;
      a->take_damage(200.0f);
    }
    int prizes = 0;
    for (vz::Node* c : field->get_children()) prizes += dynamic_cast<game::Prize*>(c) != nullptr;
    if (drops) {
      EXPECT_GT(prizes, 90);
      EXPECT_LT(prizes, 150);
    } else {
      EXPECT_EQ(prizes, 0);
    }
    tree.step(1.0 / 60.0);
  }
}

}  // namespace
