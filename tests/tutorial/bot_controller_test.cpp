// The computer pilot: target choice, steering and aim, firing rules, state
// changes by behaviour and difficulty against a scripted target, getting
// unstuck, and keeping to the training box.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "tests/tutorial/tutorial_fixture.h"

using game::BaseShip;
using game::BotController;
using B = game::BotController::BehaviorType;
using D = game::BotController::Difficulty;
using S = game::BotController::State;

namespace tutorial_test {
namespace {

class BotTest : public TutorialTest {};

// The scores quoted in these tests, -10 at 1,100 and -15 at 1,150, fit 100 less a tenth of the
// distance, plus bonuses. In the bounty case the ship at 100 gets 90, while the one at 150 gets 85
// + 30 / 2 = 100 and wins.
TEST_F(BotTest, TheScanPicksTheBestForeignShipInRange) {
  struct Other {
    int team;
    float distance;
    bool firing = false;
    int bounty = 0;
    bool dead = false;
    float energy_share = 1.0f;
  };
  struct Case {
    const char* what;
    int bot_team;
    D difficulty;
    std::vector<Other> others;
    int expected;  // index into others, -1 for none
  };
  // Each case isolates one rule by giving the ship that should win a worse distance, or by leaving
  // no valid target at all. The firing ship at 300 starts 15 points behind the quiet one at 150,
  // so its bonus must be worth more than that.
  const std::vector<Case> cases = {
      {"an ally is never a target; 1,100 away scores -10", 2, D::NIGHTMARE, {{2, 50}, {1, 1100}}, -1},
      {"a team-0 bot takes a team-0 ship", 0, D::EASY, {{0, 200}}, 0},
      {"the nearer of two", 2, D::MEDIUM, {{1, 200}, {1, 150}}, 1},
      {"a firing ship beats a nearer quiet one", 2, D::MEDIUM, {{1, 150}, {1, 300, true}}, 1},
      {"bounty counts half", 2, D::MEDIUM, {{1, 100}, {1, 150, false, 30}}, 1},
      {"a weak ship draws fire", 2, D::MEDIUM, {{1, 100}, {1, 200, false, 0, false, 0.1f}}, 1},
      {"the dead are skipped", 2, D::MEDIUM, {{1, 50, false, 0, true}, {1, 250}}, 1},
      {"out of an easy pilot's sight", 2, D::EASY, {{1, 350}}, -1},
      {"equal scores: the first in group order", 2, D::MEDIUM, {{1, 200}, {1, 200}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotController* ctl = bot({0, 0, 0}, c.difficulty, B::AGGRESSIVE, c.bot_team);
    frames(1);
    // Switched off after one frame of setting up, so that the scan being tested is the explicit
    // call below.
    ctl->is_active = false;
    std::vector<BaseShip*> others;
    for (std::size_t i = 0; i < c.others.size(); ++i) {
      const Other& o = c.others[i];
      const float a = static_cast<float>(i) * 1.3f;
      // Ships are placed 1.3 rad apart around the bot so that they do not overlap. The distance is
      // unchanged: the second ship at 150 stands at about (40, 0, 145).
      BaseShip* s = ship(10 + static_cast<int>(i), o.team, {std::cos(a) * o.distance, 0.0f, std::sin(a) * o.distance});
      // No frame runs between here and the scan, so the flag, bounty and energy are read just as
      // they are set.
      s->input_fire_bullet = o.firing;
      s->bounty = o.bounty;
      s->energy->current_energy = s->energy->get_effective_max() * o.energy_share;
      if (o.dead) s->die(0);
      others.push_back(s);
    }
    int acquired = 0;
    ctl->target_acquired.connect([&](BaseShip*) { ++acquired; });
    ctl->scan_for_targets();
    BaseShip* want = c.expected >= 0 ? others[c.expected] : nullptr;
    EXPECT_EQ(ctl->current_target.get(), want);
    EXPECT_EQ(acquired, want ? 1 : 0);
    // Freeing is deferred, so the frame that follows is needed to clear the ships away; otherwise
    // the next case would scan them as well.
    for (BaseShip* s : others) s->queue_free();
    ctl->ship->queue_free();
    frames(1);
  }
}

// Follows one bot through the ways a target can end: it dies, it is freed, or it flies out of
// range. Only the last sends target_lost. In the first two the scan drops the target silently and,
// if another ship is in range, takes that one in the same call.
TEST_F(BotTest, TheCurrentTargetIsKeptUntilItIsGone) {
  BotController* ctl = bot({0, 0, 0}, D::MEDIUM, B::AGGRESSIVE);
  frames(1);
  ctl->is_active = false;
  BaseShip* first = ship(1, 1, {0, 0, -200});
  ctl->scan_for_targets();
  ASSERT_EQ(ctl->current_target.get(), first);
  // 10 nearer, but the current target's 15 keeps it.
  BaseShip* second = ship(2, 1, {0, 0, 100});
  ctl->scan_for_targets();
  EXPECT_EQ(ctl->current_target.get(), first);
  int lost = 0;
  ctl->target_lost.connect([&] { ++lost; });
  first->die(0);
  ctl->scan_for_targets();
  EXPECT_EQ(ctl->current_target.get(), second);
  // current_target must read as null once the ship is freed, so the scan never meets a dangling
  // pointer.
  second->queue_free();
  frames(1);
  ctl->scan_for_targets();
  EXPECT_EQ(ctl->current_target.get(), nullptr);
  EXPECT_EQ(lost, 0) << "a target that is gone is dropped without a word";
  BaseShip* third = ship(3, 1, {0, 0, 100});
  ctl->scan_for_targets();
  ASSERT_EQ(ctl->current_target.get(), third);
  // Alive but 900 away, beyond what a medium pilot sees.
  third->position = {0, 0, 900};
  ctl->scan_for_targets();
  EXPECT_EQ(ctl->current_target.get(), nullptr);
  EXPECT_EQ(lost, 1);
}

TEST_F(BotTest, SteeringTurnsByTheWrappedAngleAndThrottlesOnLargeTurns) {
  struct Case {
    const char* what;
    float heading;
    glm::vec3 goal;
    bool boost;
    float rotation, thrust;
  };
  const float pi = glm::pi<float>();
  // Heading 0 looks along -z and a positive turn goes right, toward +x. The turn input is twice
  // the error in radians, held within -1 and 1: 30 degrees is 0.52 rad, doubled to 1.05 and cut to
  // 1, while (5, 0, -100) is off by only 0.05 rad and counts as straight. Boost raises the thrust
  // only when the error is small enough to cruise, so the goal straight left stays at 0.2.
  const std::vector<Case> cases = {
      {"straight right at heading 0: full right turn, little thrust", 0.0f, {100, 0, 0}, false, 1.0f, 0.2f},
      {"straight left", 0.0f, {-100, 0, 0}, true, -1.0f, 0.2f},
      {"30 degrees right: cruise", 0.0f, {50, 0, -86.6f}, false, 1.0f, 0.7f},
      {"30 degrees right with boost", 0.0f, {50, 0, -86.6f}, true, 1.0f, 1.0f},
      {"heading 3 pi / 2 toward -x: no turn across the wrap", 1.5f * pi, {-100, 0, 0}, false, 0.0f, 0.7f},
      {"a small error is no turn", 0.0f, {5, 0, -100}, false, 0.0f, 0.7f},
      {"a gentle turn is proportional", 0.0f, {-20, 0, -100}, false, -2.0f * std::atan2(20.0f, 100.0f), 0.7f},
      {"height is ignored", 0.0f, {0, 80, -100}, false, 0.0f, 0.7f},
  };
  BotController* ctl = bot({0, 0, 0}, D::MEDIUM, B::AGGRESSIVE);
  frames(1);
  ctl->is_active = false;
  BaseShip* s = ctl->ship.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->physics->rotation_angle = c.heading;
    ctl->steer_to(s->get_global_position() + c.goal, c.boost);
    EXPECT_NEAR(s->input_rotation, c.rotation, 1e-3f);
    EXPECT_FLOAT_EQ(s->input_thrust, c.thrust);
  }
  // Within one unit: stop thrusting, keep the turn.
  s->input_rotation = 0.4f;
  ctl->steer_to(s->get_global_position() + glm::vec3(0.5f, 0.0f, 0.0f));
  // The 0.4 set just above is a marker: it shows that arriving leaves the turn input alone and
  // does not reset it.
  EXPECT_EQ(s->input_thrust, 0.0f);
  EXPECT_EQ(s->input_rotation, 0.4f);

  // Flown: a goal to the right is turned to at low thrust until it lies
  // within pi / 3 of the nose.
  s->physics->rotation_angle = 0.0f;
  const glm::vec3 goal = s->get_global_position() + glm::vec3(300, 0, 0);
  bool cruised = false;
  for (int i = 0; i < 120 && !cruised; ++i) {
    ctl->steer_to(goal);
    const glm::vec3 off = goal - s->get_global_position();
    // Worked out here from the heading and the goal, independently of steer_to, and before the
    // frame moves the ship, so both sides of the check see the same angle.
    const float turn = game::ShipPhysics::angle_difference(s->physics->rotation_angle, std::atan2(off.x, -off.z));
    EXPECT_EQ(s->input_thrust, std::abs(turn) < pi / 3.0f ? 0.7f : 0.2f);
    EXPECT_GE(s->input_rotation, 0.0f);
    cruised = s->input_thrust == 0.7f;
    frames(1);
  }
  EXPECT_TRUE(cruised);
}

TEST_F(BotTest, AimWandersByTheDifficultyAndLeadsByItsAccuracy) {
  // The two ends of the scale: EASY must miss visibly, NIGHTMARE must not stray at all.
  for (D d : {D::EASY, D::NIGHTMARE}) {
    BotController* ctl = bot({0, 0, 0}, d, B::AGGRESSIVE);
    frames(1);
    ctl->is_active = false;
    BaseShip* s = ctl->ship.get();
    float widest = 0.0f;
    // The point lies dead ahead, so any turn comes from the random error alone. Getting past 0.9
    // takes an error above 0.3 rad, and the many tries are there to make one that large turn up.
    for (int i = 0; i < 400; ++i) {
      ctl->aim_at({0, 0, -100});
      widest = std::max(widest, std::abs(s->input_rotation));
      ASSERT_LE(std::abs(s->input_rotation), 3.0f * ctl->aim_variance + 1e-5f);
    }
    if (d == D::EASY)
      EXPECT_GT(widest, 0.9f) << "up to 0.4 rad of error, tripled and clamped";
    else
      EXPECT_EQ(widest, 0.0f);

    BaseShip* target = ship(5, 1, {0, 0, -400});
    target->physics->velocity = {100, 0, 0};
    ctl->current_target = target;
    // 400 / 800 of a second of flight, times the accuracy.
    const glm::vec3 lead = ctl->get_lead_point();
    EXPECT_NEAR(lead.x, 100.0f * 0.5f * ctl->accuracy, 1e-3f);
    ctl->current_target.reset();
    EXPECT_NEAR(ctl->get_lead_point().z, -100.0f, 1e-3f) << "no target: 100 ahead of the nose";
    target->queue_free();
    s->queue_free();
    frames(1);
  }
}

TEST_F(BotTest, BulletsFirstBombsOnlyWithoutAGun) {
  struct Case {
    const char* what;
    int bullet_level;
    float distance;
    glm::vec3 where;  // unit direction of the target
    int bullets_min, bullets_max, bombs_min, bombs_max;
  };
  // Equal bounds demand an exact count: with a gun in range, all 200 tries must fire. Bombs are
  // left to chance, so their band is wide, 15 to 45 percent of the tries.
  const std::vector<Case> cases = {
      {"gun in range: bullets only", 1, 200, {0, 0, -1}, 200, 200, 0, 0},
      {"bullet level 4: still no bombs", 4, 200, {0, 0, -1}, 200, 200, 0, 0},
      {"no gun, close: some bombs", 0, 200, {0, 0, -1}, 0, 0, 30, 90},
      {"no gun, beyond 250: nothing", 0, 300, {0, 0, -1}, 0, 0, 0, 0},
      {"gun beyond 400: nothing", 1, 450, {0, 0, -1}, 0, 0, 0, 0},
      {"target behind: nothing", 1, 200, {0, 0, 1}, 0, 0, 0, 0},
      {"target abeam (quality 0.5): nothing", 1, 200, {1, 0, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotController* ctl = bot({0, 0, 0}, D::NIGHTMARE, B::AGGRESSIVE);
    frames(1);
    ctl->is_active = false;
    BaseShip* s = ctl->ship.get();
    s->bullet_level = c.bullet_level;
    // A huge, full energy store, so that 200 shots in a row cannot fail for lack of energy.
    s->energy->max_energy_modifier = 1000.0f;
    s->energy->set_full();
    BaseShip* target = ship(5, 1, c.where * c.distance);
    ctl->current_target = target;
    int bullets = 0, bombs = 0;
    s->weapon_fired.connect([&](const std::string& type, glm::vec3, glm::vec3) {
      bullets += type == "bullet";
      bombs += type == "bomb";
    });
    for (int i = 0; i < 200; ++i) {
      // No frame runs inside this loop, so the cooldown would never count down by itself. Clearing
      // it makes each call a fresh chance to fire, with both ships standing still.
      ctl->fire_cooldown = 0.0f;
      ctl->try_fire();
    }
    EXPECT_GE(bullets, c.bullets_min);
    EXPECT_LE(bullets, c.bullets_max);
    EXPECT_GE(bombs, c.bombs_min);
    EXPECT_LE(bombs, c.bombs_max);
    if (bullets > 0) {
      EXPECT_TRUE(s->input_fire_bullet) << "a shot raises the fire flag as a press does";
    }
    target->queue_free();
    s->queue_free();
    frames(1);
  }
}

TEST_F(BotTest, AnAggressivePilotReactsToAScriptedTargetAtItsDifficulty) {
  // The target sits at a distance; the pilot sees it only within its
  // awareness, and reacts within a scan and a decision.
  struct Case {
    D difficulty;
    float distance;
    S expected;
  };
  // Each difficulty gets one distance it must react to and one it must not, which brackets its
  // sight: between 450 and 700 for MEDIUM, between 700 and 1,000 for HARD.
  const std::vector<Case> cases = {
      {D::EASY, 250, S::CHASE},      {D::EASY, 450, S::PATROL},      {D::MEDIUM, 450, S::CHASE},
      {D::MEDIUM, 700, S::PATROL},   {D::HARD, 700, S::CHASE},       {D::HARD, 1000, S::PATROL},
      {D::NIGHTMARE, 1000, S::CHASE}, {D::NIGHTMARE, 1150, S::PATROL},  // -15 at 1,150
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "difficulty " << static_cast<int>(c.difficulty) << " at " << c.distance);
    BotController* ctl = bot({0, 0, 0}, c.difficulty, B::AGGRESSIVE);
    BaseShip* target = ship(1, 1, {0, 0, -c.distance});
    std::vector<std::string> changes;
    // Connected before the first frame so that the first change of state is caught too. Even a
    // pilot that ends up in PATROL must have announced it.
    ctl->behavior_changed.connect([&](const std::string& s) { changes.push_back(s); });
    // A still target; the bot is held in place so that the distance holds.
    double when = -1.0;
    const double start = tree.get_time();
    for (int i = 0; i < 90 && when < 0; ++i) {
      frames(1);
      ctl->ship->position = glm::vec3(0.0f);
      ctl->ship->physics->velocity = glm::vec3(0.0f);
      if (ctl->current_state == c.expected) when = tree.get_time() - start;
    }
    EXPECT_EQ(ctl->current_state, c.expected);
    ASSERT_GE(when, 0.0);
    // At worst the target turns up just after a scan, and the scan that finds it just after a
    // decision; two frames are allowed on top.
    EXPECT_LE(when, BotController::SCAN_INTERVAL + ctl->decision_delay + 2 * FRAME);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), BotController::state_name(c.expected));

    if (c.expected == S::CHASE) {
      // Close in: attack; low on energy: retreat; the target dies: patrol.
      target->position = {0, 0, -60};
      // One decision delay in frames plus two spare: a delay of 0.5 s would give 32.
      frames(static_cast<int>(60 * ctl->decision_delay) + 2);
      EXPECT_EQ(ctl->current_state, S::ATTACK);
      ctl->ship->energy->is_recharging = false;
      // A tenth of the energy with the target still 60 away: retreat must win over attack.
      ctl->ship->energy->current_energy = 0.1f * ctl->ship->energy->get_effective_max();
      frames(static_cast<int>(60 * ctl->decision_delay) + 2);
      EXPECT_EQ(ctl->current_state, S::RETREAT);
      target->die(0);
      frames(static_cast<int>(60 * ctl->decision_delay) + 2);
      // The test has not given the energy back, so this shows that retreating also needs a living
      // target.
      EXPECT_EQ(ctl->current_state, S::PATROL);
    }
    target->queue_free();
    ctl->ship->queue_free();
    frames(1);
  }
}

// The states seen must match the list exactly. A state that is not listed fails the case, and so
// does a listed one that never turns up, which is why each case runs for 20 s: the occasional
// chase or dodge depends on chance and needs many decisions to appear.
TEST_F(BotTest, EachBehaviourChoosesItsStates) {
  struct Case {
    const char* what;
    B behaviour;
    float distance;
    bool firing;
    std::vector<S> seen;  // every state met over 20 s, in any order
  };
  const std::vector<Case> cases = {
      {"passive never looks for targets", B::PASSIVE, 150, true, {S::IDLE}},
      {"defensive attacks what comes near", B::DEFENSIVE, 150, false, {S::ATTACK}},
      {"defensive ignores a quiet ship further off", B::DEFENSIVE, 300, false, {S::PATROL}},
      {"defensive answers fire", B::DEFENSIVE, 300, true, {S::ATTACK}},
      {"a patroller gives chase now and then", B::PATROL, 300, false, {S::PATROL, S::CHASE}},
      {"a training pilot patrols and sometimes dodges fire", B::TUTORIAL, 300, true, {S::PATROL, S::EVADE}},
      {"a training pilot not shot at only patrols", B::TUTORIAL, 300, false, {S::PATROL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotController* ctl = bot({0, 0, 0}, D::MEDIUM, c.behaviour);
    BaseShip* target = ship(1, 1, {0, 0, -c.distance});
    std::set<S> seen;
    for (int i = 0; i < 60 * 20; ++i) {
      // Set again before each frame, so the target counts as firing or quiet throughout, whatever
      // the frame does with its inputs.
      target->input_fire_bullet = c.firing;
      frames(1);
      ctl->ship->position = glm::vec3(0.0f);
      ctl->ship->physics->velocity = glm::vec3(0.0f);
      // After the first scan and decision.
      if (i > 60 && ctl->think_timer == 0.0f) seen.insert(ctl->current_state);
    }
    EXPECT_EQ(seen, std::set<S>(c.seen.begin(), c.seen.end()));
    target->queue_free();
    ctl->ship->queue_free();
    frames(1);
  }
}

TEST_F(BotTest, ASupporterFliesToAnAllyThatIsFarOff) {
  BotController* ctl = bot({0, 0, 0}, D::MEDIUM, B::SUPPORT);
  BaseShip* ally = ship(7, 2, {300, 0, 0});
  frames(30);
  EXPECT_EQ(ctl->current_state, S::SUPPORT);
  EXPECT_NEAR(glm::length(ctl->wander_target - ally->get_global_position()), 0.0f, 1e-3f);
  ally->position = {50, 0, 0};
  // The bot has been flying toward its ally, so it is put back at the origin to make the distance
  // exactly 50.
  ctl->ship->position = glm::vec3(0.0f);
  frames(30);
  EXPECT_EQ(ctl->current_state, S::PATROL) << "an ally within 100 needs no support";
}

TEST_F(BotTest, AStillPilotGetsOneKickThenStandsStillAgain) {
  BotController* ctl = bot({0, 0, 0}, D::MEDIUM, B::PASSIVE);
  // Stays null until the bot has had its first frame, and the hook below records nothing while it
  // is null.
  BaseShip* s = nullptr;
  std::vector<std::pair<uint64_t, float>> thrust;  // tick, thrust
  tree.physics_frame_post.connect([&](double) {
    if (s) thrust.emplace_back(tree.get_physics_frame(), s->input_thrust);
  });
  frames(1);
  s = ctl->ship.get();
  // Long enough for a second kick to show if the stillness count did not start again after the
  // first, too short for two full waits of 2 s.
  seconds(3.0);
  int kicks = 0;
  uint64_t kick_tick = 0;
  for (auto& [t, v] : thrust)
    if (v == 1.0f) {
      ++kicks;
      kick_tick = t;
    }
  EXPECT_EQ(kicks, 1);
  // Still for more than 2 s of ticks, counted from the first one.
  EXPECT_GE(kick_tick - thrust.front().first + 1, 119u);
  EXPECT_LT(kick_tick - thrust.front().first + 1, 130u);
  EXPECT_EQ(thrust.back().second, 0.0f);
  EXPECT_EQ(ctl->current_state, S::IDLE);
}

TEST_F(BotTest, ADestroyedPilotDropsItsTargetAndIdlesForGood) {
  BotController* ctl = bot({0, 0, 0}, D::HARD, B::AGGRESSIVE);
  BaseShip* target = ship(1, 1, {0, 0, -150});
  // Time for a scan and a decision, so that the pilot really has a target and a state to lose.
  frames(40);
  ASSERT_EQ(ctl->current_target.get(), target);
  ASSERT_NE(ctl->current_state, S::IDLE);
  int changes = 0;
  // Connected only now, so that earlier changes are not counted. The fall to IDLE on death is
  // silent.
  ctl->behavior_changed.connect([&](const std::string&) { ++changes; });
  ctl->ship->die(1);
  // Checked before another frame runs: the target and state must be cleared within die itself.
  EXPECT_EQ(ctl->current_target.get(), nullptr);
  EXPECT_EQ(ctl->current_state, S::IDLE);
  seconds(5.0);
  EXPECT_FALSE(ctl->ship->is_alive) << "a computer pilot is not respawned";
  EXPECT_EQ(ctl->current_state, S::IDLE);
  EXPECT_EQ(changes, 0);
}

// Sixteen flights of 45 s, one for each pairing of four difficulties and four behaviours, in a box
// reaching 400 from the centre in x and z.
TEST_F(BotTest, PilotsKeepInsideTheTrainingBox) {
  const float half = 400.0f;
  for (D d : {D::EASY, D::MEDIUM, D::HARD, D::NIGHTMARE}) {
    for (B b : {B::AGGRESSIVE, B::TUTORIAL, B::PATROL, B::DEFENSIVE}) {
      SCOPED_TRACE(testing::Message() << "difficulty " << static_cast<int>(d) << " behaviour " << static_cast<int>(b));
      // Starting near the edge, at speed, heading out.
      BotController* ctl = bot({100, 0, 150}, d, b, 2, half);
      frames(1);
      // Cruising fast toward the east wall.
      ctl->ship->physics->rotation_angle = glm::half_pi<float>();
      // With 300 left to the east wall, 250 a second would cross it in 1.2 s unless the pilot
      // turns or brakes.
      ctl->ship->physics->velocity = {250, 0, 0};
      ctl->ship->physics->current_throttle = 0.7f;
      // A target that loops in and out of the box, firing now and then.
      BaseShip* target = ship(1, 1, {0, 0, 0});
      float worst = 0.0f;
      for (int i = 0; i < 60 * 45; ++i) {
        const float t = static_cast<float>(i) / 60.0f;
        // The x swing of 600 carries the target past both side walls, once every 15.7 s or so for
        // each, tempting a pursuer out. In z it stays within 300. It fires for half a second out
        // of every one and a half.
        target->position = {std::cos(t * 0.4f) * 600.0f, 0.0f, std::sin(t * 0.3f) * 300.0f};
        target->input_fire_bullet = (i / 30) % 3 == 0;
        frames(1);
        const glm::vec3 p = ctl->ship->get_global_position();
        // Keeps the largest reach along either axis, so even one frame outside the box fails the
        // check after the loop.
        worst = std::max({worst, std::abs(p.x), std::abs(p.z)});
        // The wander point is checked only in these two states; it must lie inside the box itself,
        // not merely the ship flying to it.
        if (ctl->current_state == S::PATROL || ctl->current_state == S::SUPPORT) {
          EXPECT_LE(std::abs(ctl->wander_target.x), half);
          EXPECT_LE(std::abs(ctl->wander_target.z), half);
        }
      }
      EXPECT_LE(worst, half);
      target->queue_free();
      ctl->ship->queue_free();
      frames(1);
    }
  }
  // A retreat ends at the box's edge, not at 500.
  BotController* low = bot({0, 0, 0}, D::MEDIUM, B::AGGRESSIVE, 2, half);
  // Stays alive and near enough to keep the retreat going: from x = 400 at the middle of the wall
  // it is about 427 away, less than the 450 at which a medium pilot still reacted above.
  BaseShip* target = ship(1, 1, {0, 0, -150});
  frames(1);
  low->ship->energy->is_recharging = false;
  low->ship->energy->current_energy = 50.0f;
  float worst = 0.0f;
  for (int i = 0; i < 60 * 30; ++i) {
    frames(1);
    const glm::vec3 p = low->ship->get_global_position();
    worst = std::max({worst, std::abs(p.x), std::abs(p.z)});
  }
  EXPECT_EQ(low->current_state, S::RETREAT);
  // The two bounds work together: past 200 proves that the ship really fled, and the 400 below
  // that it stopped in time.
  EXPECT_GT(low->ship->get_global_position().x, 200.0f) << "team 2 retreats toward +x";
  EXPECT_LE(worst, half);
  target->queue_free();
}

}  // namespace
}  // namespace tutorial_test
