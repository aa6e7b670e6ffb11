// The ship's own automation: the steering interface every autopilot uses,
// the cruise autopilot's avoidance, both warps and the console read-outs.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "scripts/core/combat/energy_system.h"
#include "scripts/core/systems/engine_system.h"
#include "tests/automation/automation_fixture.h"

using automation_test::AutomationTest;
using game::BaseShip;
using game::ShipPhysics;

namespace {

constexpr float PI = 3.14159265f;

float heading_error(const BaseShip* s, float target) {
  return std::abs(ShipPhysics::angle_difference(s->physics->rotation_angle, target));
}

}  // namespace

// The pairs cover both directions across north. From 0.2 to -0.4 the short way is 0.6 to the left,
// and from 6.0 to 0.4 it is about 0.68 to the right. The pair 1.0 to 2.5 does not cross it and
// serves as a plain case.
TEST_F(AutomationTest, TurningTowardAHeadingConvergesFromBothSidesOfNorth) {
  // Targets come from atan2 (-pi..pi), headings lie in 0..2pi: a truncated
  // remainder would spin forever for the negative targets below.
  struct Case {
    float start, target;
  } cases[] = {{0.2f, -0.4f}, {6.0f, 0.4f}, {5.0f, 0.0f}, {0.1f, -PI / 2}, {3.5f, -3.0f}, {1.0f, 2.5f}, {6.2f, -0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target);
    BaseShip* s = ship({0, 0, 0}, c.start, 1, false);
    // The heading is requested again on each step, as an autopilot does, because the request
    // writes a control input from the current error. Six seconds is the limit for settling.
    bool settled = run_until(
        [&] {
          s->set_target_rotation(c.target);
          return heading_error(s, c.target) < 0.02f;
        },
        6.0);
    EXPECT_TRUE(settled) << "ended at " << s->physics->rotation_angle;
    // And it stays there rather than oscillating.
    for (int i = 0; i < 60; ++i) {
      s->set_target_rotation(c.target);
      frames(1);
    }
    // Looser than the 0.02 needed to settle, so a small correction is allowed but a swing back and
    // forth is not.
    EXPECT_LT(heading_error(s, c.target), 0.05f);
    s->queue_free();
    frames(1);
  }
}

TEST_F(AutomationTest, SteeringWritesTheControlFieldsAndIgnoresDeadOrUnreadyShips) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  s->set_target_rotation(PI / 2);
  // Positive input turns right, toward +x, and negative input turns left.
  EXPECT_GT(s->input_rotation, 0.0f);
  s->set_target_rotation(-PI / 2);
  EXPECT_LT(s->input_rotation, 0.0f);
  s->apply_autopilot_input({0, 0, -1}, 0.5f);  // along the nose, from rest
  EXPECT_NEAR(s->input_thrust, 0.5f, 1e-5f);
  s->apply_autopilot_input({0, 0, -1}, 0.0f);
  EXPECT_EQ(s->input_thrust, 0.0f);
  s->apply_autopilot_input({0, 0, 0}, 1.0f);  // no direction: no push
  // A zero vector has no direction to normalise, so it must end in no thrust and not in NaN.
  EXPECT_EQ(s->input_thrust, 0.0f);
  s->set_target_rotation(NAN);
  // Still the sign from the -PI / 2 request above: the thrust calls left the rotation alone, and
  // NaN must not reach the physics.
  EXPECT_LT(s->input_rotation, 0.0f);  // unchanged

  // Both inputs are cleared first, so a write by the uninitialised ship would show.
  s->input_rotation = s->input_thrust = 0.0f;
  s->is_initialized = false;
  s->set_target_rotation(PI / 2);
  s->apply_autopilot_input({0, 0, -1}, 1.0f);
  EXPECT_EQ(s->input_rotation, 0.0f);
  EXPECT_EQ(s->input_thrust, 0.0f);
  EXPECT_FLOAT_EQ(s->get_max_speed(), 400.0f);
}

TEST_F(AutomationTest, CruiseSpeedIsClampedToItsRange) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  struct Case {
    float asked, kept;
  } cases[] = {{0.5f, 1.0f}, {1000.0f, 320.0f}, {42.0f, 42.0f}};
  // Requests are clamped to 1..320, so 0.5 rises to 1 and 1000 falls to 320, while 42 lies inside
  // and is kept.
  for (const Case& c : cases) {
    s->set_autopilot_speed(c.asked);
    EXPECT_FLOAT_EQ(s->autopilot_target_speed, c.kept) << c.asked;
  }
  int toggles = 0;
  s->autopilot_toggled.connect([&](bool) { ++toggles; });
  s->set_autopilot(true);
  s->set_autopilot(true);
  s->toggle_autopilot();
  // Switching on twice signals once, since the second call changes nothing. The toggle then gives
  // the second signal.
  EXPECT_EQ(toggles, 2);
  EXPECT_FALSE(s->is_autopilot_active());
  // Only the toggle made a sound; switching on through set_autopilot was silent.
  EXPECT_EQ(sounds->played, std::vector<std::string>{"autopilot_off"});
}

TEST_F(AutomationTest, CruiseAutopilotTurnsAwayFromTheEdgeAndFromPlanets) {
  // At x = 3900 with nothing near, the push is toward -x: heading -pi/2.
  BaseShip* edge = ship({3900, 0, 0}, 0.3f, 1, false);
  edge->set_autopilot(true);
  // 240 frames are four seconds, time enough to swing from 0.3 to the heading away from the edge.
  frames(240);
  EXPECT_LT(heading_error(edge, -PI / 2), 0.15f);

  // A planet straight ahead: the ship turns away and reports it.
  BaseShip* near = ship({0, 0, 2000}, 0.0f, 1, false);
  body("planets", {0, 0, 1700}, "Rock", 50.0f);  // 300 away: urgency 0.125
  std::vector<std::string> avoided;
  near->autopilot_collision_avoided.connect([&](const std::string& n) { avoided.push_back(n); });
  near->set_autopilot(true);
  frames(120);
  EXPECT_FALSE(avoided.empty());
  // The signal carries the kind of obstacle, not the name "Rock" given to this body.
  EXPECT_EQ(avoided.front(), "Planet");
  // Heading 0 looks along -z at the planet, and directly away would be an error of pi. Anything
  // above 2 shows a real turn and not a slight swerve.
  EXPECT_GT(heading_error(near, 0.0f), 2.0f);  // now facing roughly away (+z)

  // Out of reach (325 or more) it is ignored: the ship only cruises on.
  BaseShip* far = ship({1000, 0, 2000}, 0.0f, 1, false);
  body("planets", {1000, 0, 1670}, "Far", 50.0f);
  far->set_autopilot(true);
  frames(60);
  // The planet is 330 away, just past the 325 reach, and the ship stands 1000 to the side of the
  // first planet so that one does not matter either.
  EXPECT_NEAR(far->physics->rotation_angle, 0.0f, 1e-4f);
  EXPECT_GT(far->physics->get_speed(), 0.0f);  // thrust at half command below the cruise speed
}

// Follows one console warp through its states. Charging takes three seconds, flight two, and the
// cooldown a minute, and the status text is the means of checking each step.
TEST_F(AutomationTest, ConsoleWarpChargesFliesCoolsAndEnds) {
  BaseShip* s = ship({0, 0, 0}, PI / 2, 1, false);
  EXPECT_EQ(s->get_warp_status(), "READY");
  s->engage_warp();
  EXPECT_EQ(s->get_warp_status(), "CHARGING: 0%");
  frames(90);
  // 90 frames are 1.5 of the 3 seconds.
  EXPECT_EQ(s->get_warp_status(), "CHARGING: 50%");
  // Together with the 90 above this makes 185 frames, five more than the full charge needs, as
  // slack for rounding.
  frames(95);
  EXPECT_EQ(s->get_warp_status(), "WARP ACTIVE");
  EXPECT_TRUE(s->is_warping());
  EXPECT_NEAR(s->physics->velocity.x, 2000.0f, 1.0f);  // 5 x top speed along the heading
  frames(125);
  EXPECT_FALSE(s->is_warping());
  // About ten frames of the cooldown have passed, so roughly 59.8 seconds remain and are shown as
  // 60.
  EXPECT_EQ(s->get_warp_status(), "COOLDOWN: 60s");
  frames(60);
  EXPECT_EQ(s->get_warp_status(), "COOLDOWN: 59s");
  // Shortens the minute to less than one frame, so the end of the cooldown can be checked without
  // waiting for it.
  s->warp_cooldown = 0.01f;
  frames(2);
  EXPECT_EQ(s->get_warp_status(), "READY");
  EXPECT_EQ(sounds->played, (std::vector<std::string>{"warp_charge", "warp_engage", "warp_end"}));

  // Abort returns to READY at once; a second abort plays nothing.
  s->engage_warp();
  s->abort_warp();
  s->abort_warp();
  EXPECT_EQ(s->get_warp_status(), "READY");
  EXPECT_EQ(sounds->played.back(), "warp_abort");
  // The count is needed because checking the last sound alone would not notice a second abort
  // sound.
  EXPECT_EQ(std::count(sounds->played.begin(), sounds->played.end(), "warp_abort"), 1);
}

TEST_F(AutomationTest, ConsoleWarpNeedsAnInitialisedShipAndChargesOnlyInFlight) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  s->is_initialized = false;
  s->engage_warp();
  EXPECT_FALSE(s->get_is_warp_charging());
  EXPECT_EQ(s->get_warp_status(), "UNAVAILABLE");
  s->is_initialized = true;
  s->is_docked = true;
  s->engage_warp();
  frames(240);
  // Docked, the request is accepted and stays pending, but the charge stands still. 240 frames
  // would have completed it in flight.
  EXPECT_TRUE(s->get_is_warp_charging());
  EXPECT_FLOAT_EQ(s->get_warp_charge_progress(), 0.0f);
  s->is_docked = false;
  frames(30);
  // Half a second of three is about 0.17, so the charge went on as soon as the ship undocked,
  // without a new request.
  EXPECT_GT(s->get_warp_charge_progress(), 0.1f);
}

// The key must be held for the whole charge. The warp multiplies the speed, and ending it has to
// give the ship its old speed back.
TEST_F(AutomationTest, HoldKeyWarpChargesFliesAndRestoresTheShip) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  // The key is read for the local player's ship, so the flag must be set before it is pressed.
  s->is_local_player = true;
  s->physics->velocity = {0, 0, -20};
  std::vector<std::string> abilities;
  s->ability_activated.connect([&](const std::string& a) { abilities.push_back(a); });
  const float energy_before = s->energy->current_energy;
  tree.input().action_press("warp_speed");
  // Ten frames short of the three second charge, so the warp must not have begun yet.
  frames(170);
  EXPECT_FALSE(s->is_warping());
  frames(15);
  ASSERT_TRUE(s->is_warping());
  EXPECT_EQ(abilities, std::vector<std::string>{"warp"});
  EXPECT_LT(s->energy->current_energy, energy_before);
  // Ten times the speed of 20 the ship had on entry.
  EXPECT_NEAR(glm::length(s->physics->velocity), 200.0f, 1.0f);
  s->take_damage(100.0f, 7);  // a warping ship ignores damage
  EXPECT_TRUE(s->is_warping());
  // Held on, the warp still ends after two seconds.
  frames(125);
  EXPECT_FALSE(s->is_warping());
  // Back to the entry speed; without this the ship would keep flying at 200.
  EXPECT_NEAR(glm::length(s->physics->velocity), 20.0f, 0.5f);
  EXPECT_GT(s->warp_cooldown, 58.0f);
  // The key is still down, but the cooldown keeps a new charge from starting.
  EXPECT_FLOAT_EQ(s->warp_charge, 0.0f);

  // Released before the charge completes, the charge drops.
  s->warp_cooldown = 0.0f;
  // The key was not released, so clearing the cooldown lets a charge begin by itself. After 60
  // frames it is about a third full.
  frames(60);
  tree.input().action_release("warp_speed");
  frames(1);
  EXPECT_FLOAT_EQ(s->warp_charge, 0.0f);
  // Released during the warp, it ends at once.
  s->energy->set_full();
  tree.input().action_press("warp_speed");
  frames(185);
  ASSERT_TRUE(s->is_warping());
  tree.input().action_release("warp_speed");
  frames(1);
  EXPECT_FALSE(s->is_warping());
}

// The same ship gets every field written for each row, so nothing carries over. The rows also show
// which weapon is named first: Thor before burst, burst before repel, and a proximity bomb hides
// the bomb level.
TEST_F(AutomationTest, ConsoleReadOutsFollowTheArsenal) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  struct Case {
    int bullet, bomb;
    bool thor, burst, repel, proximity;
    int rockets;
    const char *primary, *secondary, *bomb_type;
  } cases[] = {
      {0, 0, false, false, false, false, 0, "Pulse Cannon", "None", "Standard"},
      {2, 3, false, true, true, false, 0, "Dual Pulse", "Burst Gun", "Heavy"},
      {4, 9, true, true, false, false, 0, "Quad Pulse", "Thor's Hammer", "Devastator"},
      {3, 1, false, false, false, true, 5, "Triple Pulse", "Rockets", "Proximity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    s->bullet_level = c.bullet;
    s->bomb_level = c.bomb;
    s->has_thor = c.thor;
    s->has_burst = c.burst;
    s->has_repel = c.repel;
    s->has_proximity = c.proximity;
    s->rocket_count = c.rockets;
    EXPECT_EQ(s->get_primary_weapon_name(), c.primary);
    EXPECT_EQ(s->get_secondary_weapon_name(), c.secondary);
    EXPECT_EQ(s->get_bomb_type(), c.bomb_type);
    // The ammo is the rocket count even when the name shown belongs to another weapon.
    EXPECT_EQ(s->get_secondary_ammo(), c.rockets);
    EXPECT_EQ(s->has_secondary_weapon(), c.thor || c.burst || c.repel || c.rockets > 0);
  }
  s->set_fire_mode(7);
  s->set_targeting_mode(-3);
  // Out of range modes are clamped to the nearest end, so 7 becomes 2 and -3 becomes 0.
  EXPECT_EQ(s->fire_mode, 2);
  EXPECT_EQ(s->targeting_mode, 0);
  s->set_bomb_armed(true);
  EXPECT_TRUE(s->is_bombs_armed());
  EXPECT_TRUE(s->is_bomb_armed());
  s->engine_system->set_rpm_limits(8000.0f, 800.0f);
  s->engine_system->set_engine_rpm(2000.0f);
  // The first limit is the maximum: 2000 of 8000 is 25 percent.
  EXPECT_FLOAT_EQ(s->get_rpm_percentage(), 25.0f);
  s->engine_system->set_rpm_limits(0.0f, 0.0f);
  // With a maximum of 0 the read-out must give 0 and not divide by it.
  EXPECT_FLOAT_EQ(s->get_rpm_percentage(), 0.0f);

  // Heat: added by hand, cooled at 0.3 a second in flight.
  for (int i = 0; i < 12; ++i) s->add_weapon_heat();
  // Twelve additions would overshoot, so the heat stops at 1, and at that value the weapon is not
  // ready.
  EXPECT_FLOAT_EQ(s->get_weapon_heat(), 1.0f);
  EXPECT_FALSE(s->is_weapon_ready());
  frames(60);
  // One second at 0.3 takes the heat from 1.0 to 0.7, which is enough to make the weapon ready
  // again.
  EXPECT_NEAR(s->get_weapon_heat(), 0.7f, 0.01f);
  EXPECT_TRUE(s->is_weapon_ready());
}

TEST_F(AutomationTest, HitsThatCostEnergyAreRecordedForScripts) {
  BaseShip* s = ship({0, 0, 0}, 0.0f, 1, false);
  // Before the first hit the time is infinite, so a script cannot mistake it for a recent one.
  // isinf accepts either sign.
  EXPECT_TRUE(std::isinf(s->get_last_damage_time()));
  EXPECT_FLOAT_EQ(s->get_health_percent(), 100.0f);
  // Moves the clock off zero, so the recorded time differs from a default value.
  frames(30);
  s->take_damage(s->energy->get_effective_max() * 0.25f, 3);
  EXPECT_DOUBLE_EQ(s->get_last_damage_time(), tree.get_time());
  // Health is read from the energy, so losing a quarter of the maximum leaves 75 percent.
  EXPECT_NEAR(s->get_health_percent(), 75.0f, 0.5f);
  const double first = s->get_last_damage_time();
  s->_undock_grace_timer = 5.0f;  // protected: no energy lost, no record
  // Time moves on, so a wrongly recorded second hit would give a later time than the first.
  frames(10);
  s->take_damage(50.0f, 3);
  EXPECT_DOUBLE_EQ(s->get_last_damage_time(), first);
}
