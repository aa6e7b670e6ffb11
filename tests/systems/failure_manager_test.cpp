/*
 * Checks how SystemFailureManager turns damage to ship systems into health, failure chance,
 * performance and signals. Damage enters directly for one system, through a hit zone or direction,
 * or by a random failure or cascade, and the fixture records the signals that result. Random draws
 * come from a scripted queue, which makes the last two routes repeatable. Health runs from 1
 * (whole) to 0 (destroyed), and the other readings are compared against it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "scripts/core/systems/system_failure_manager.h"
#include "tests/systems/systems_fixture.h"

using game::SystemFailureManager;
using System = game::ShipSystemsData::SystemType;

namespace {

class FailureManagerTest : public systems_test::SystemsTest {
 protected:
  FailureManagerTest() {
    fm = add_system<SystemFailureManager>();
    // Replaces the random source with the fixture's queue, so a test decides each draw by filling
    // rolls.queue in the order the manager asks for them.
    fm->roll_source = rolls.source();
    fm->system_damaged.connect([this](System s, float sev) { damaged.push_back({s, sev}); });
    fm->system_destroyed.connect([this](System s) { destroyed.push_back(s); });
    fm->system_repaired.connect([this](System s) { repaired.push_back(s); });
    fm->critical_failure.connect([this](const std::string& m) { critical.push_back(m); });
  }
  SystemFailureManager* fm;
  std::vector<std::pair<System, float>> damaged;
  std::vector<System> destroyed, repaired;
  std::vector<std::string> critical;
};

TEST_F(FailureManagerTest, FreshManagerIsWhole) {
  for (int s = 0; s < 14; ++s) {
    EXPECT_FLOAT_EQ(fm->get_failure_chance(System(s)), 0.02f);
    EXPECT_FLOAT_EQ(fm->get_performance_modifier(System(s)), 1.0f);
  }
  EXPECT_TRUE(fm->get_damaged_systems().empty());
  auto report = fm->get_zone_damage_report();
  ASSERT_EQ(report.size(), 6u);
  for (const char* z : {"FORWARD", "PORT", "STARBOARD", "AFT", "DORSAL", "VENTRAL"}) EXPECT_EQ(report[z], 1.0f) << z;
}

TEST_F(FailureManagerTest, ChanceAndModifierAtTheHealthThresholds) {
  struct Case {
    float health;
    bool impaired, critical;
    float modifier, chance;
  };
  // The chance grows evenly with damage, 0.02 + 0.06 * (1 - health): at 0.5 that is 0.02 + 0.03 =
  // 0.05. The modifier moves in steps instead, so 0.75 and 0.7 still give full performance while
  // 0.5 gives 0.75.
  const Case cases[] = {
      {1.0f, false, false, 1.0f, 0.02f},   {0.75f, false, false, 1.0f, 0.035f}, {0.7f, false, false, 1.0f, 0.038f},
      {0.5f, true, false, 0.75f, 0.05f},   {0.3f, true, false, 0.5f, 0.062f},   {0.15f, true, true, 0.25f, 0.071f},
      {0.0f, true, true, 0.0f, 0.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    // Damage adds up on the same system, so without the reset a case would start from the health
    // the previous one left.
    fm->reset_all_systems();
    if (c.health < 1.0f) fm->_damage_system(System::COOLING, 1.0f - c.health);
    EXPECT_NEAR(fm->get_system_health(System::COOLING), c.health, 1e-6);
    EXPECT_EQ(fm->is_system_impaired(System::COOLING), c.impaired);
    EXPECT_EQ(fm->is_system_critical(System::COOLING), c.critical);
    EXPECT_EQ(fm->is_system_destroyed(System::COOLING), c.health <= 0.0f);
    EXPECT_NEAR(fm->get_performance_modifier(System::COOLING), c.modifier, 1e-5);
    EXPECT_NEAR(fm->get_failure_chance(System::COOLING), c.chance, 1e-6);
  }
}

TEST_F(FailureManagerTest, DamageReportsWholeDamageAndCriticalMessages) {
  fm->_damage_system(System::COOLING, 0.25f);
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_FLOAT_EQ(damaged[0].second, 0.25f);
  fm->_damage_system(System::COOLING, 0.25f);
  EXPECT_FLOAT_EQ(damaged[1].second, 0.5f);  // the whole damage, not the step
  EXPECT_TRUE(destroyed.empty());

  fm->_damage_system(System::MCU, 1.0f);
  EXPECT_EQ(destroyed, std::vector<System>{System::MCU});
  EXPECT_EQ(critical, std::vector<std::string>{"CRITICAL: Main computer offline - manual control only"});
  fm->_damage_system(System::RADAR, 1.0f);
  EXPECT_EQ(critical.size(), 1u);
  // A destroyed system damaged again says all of it again.
  fm->_damage_system(System::MCU, 0.1f);
  EXPECT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(critical.size(), 2u);
  // Destroyed systems count as critical too, and MCU is listed once although it was hit twice.
  EXPECT_EQ(fm->get_critical_systems(), (std::vector<System>{System::MCU, System::RADAR}));
}

TEST_F(FailureManagerTest, ZonesFromHitDirections) {
  using Z = SystemFailureManager::DamageZone;
  struct Case {
    glm::vec3 dir;
    Z zone;
  };
  // The axis with the largest magnitude picks the zone, and length does not matter. The ties fix
  // the precedence: (2, 0, 2) goes to the side rather than forward, (1, 1, 0) goes to the top
  // rather than the side, and a zero vector ends up as VENTRAL.
  const Case cases[] = {{{0, 0, 1}, Z::FORWARD},  {{0, 0, -1}, Z::AFT},   {{-1, 0, 0}, Z::PORT},
                        {{2, 0, 2}, Z::STARBOARD}, {{1, 1, 0}, Z::DORSAL}, {{0, 0, 0}, Z::VENTRAL},
                        {{0, -3, 1}, Z::VENTRAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z);
    EXPECT_EQ(SystemFailureManager::zone_from_direction(c.dir), c.zone);
  }
  fm->apply_damage_from_direction({0, 0, -5}, 0.2f);
  std::vector<System> order;
  for (auto& [s, sev] : damaged) order.push_back(s);
  // The whole 0.2 goes to each of the five systems in the zone instead of being shared out, so AFT
  // reads 0.8 below. The order of the signals is the zone's own order.
  EXPECT_EQ(order, (std::vector<System>{System::FUEL_SYSTEM, System::TURBOPUMP, System::PREBURNER,
                                        System::MAIN_ENGINE, System::RCS}));
  EXPECT_NEAR(fm->get_zone_damage_report()["AFT"].get<float>(), 0.8f, 1e-6);
  EXPECT_FLOAT_EQ(fm->get_zone_damage_report()["FORWARD"].get<float>(), 1.0f);
}

TEST_F(FailureManagerTest, RepairAndBadInput) {
  fm->_damage_system(System::ECU, 1.0f);
  fm->repair_system(System::ECU, 0.5f);
  EXPECT_FLOAT_EQ(fm->get_system_health(System::ECU), 0.5f);
  EXPECT_EQ(repaired, std::vector<System>{System::ECU});
  // 0.5 + 0.7 is held at 1.0. This repair sends no signal, unlike the first one, which brought the
  // system back from zero.
  fm->repair_system(System::ECU, 0.7f);
  EXPECT_FLOAT_EQ(fm->get_system_health(System::ECU), 1.0f);
  EXPECT_EQ(repaired.size(), 1u);

  damaged.clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero, negative and non-finite amounts have to be ignored by damage and repair alike; a NaN let
  // through would stay in the health value and spoil later comparisons.
  for (float bad : {0.0f, -0.5f, nan, std::numeric_limits<float>::infinity()}) {
    fm->_damage_system(System::RADAR, bad);
    fm->repair_system(System::RADAR, bad);
    fm->apply_damage(SystemFailureManager::AFT, bad);
  }
  fm->_damage_system(System(14), 0.5f);
  fm->_damage_system(System(-1), 0.5f);
  fm->apply_damage(SystemFailureManager::DamageZone(9), 0.5f);
  EXPECT_TRUE(damaged.empty());
  EXPECT_TRUE(fm->get_damaged_systems().empty());
  EXPECT_FLOAT_EQ(fm->get_failure_chance(System(20)), 0.08f);  // unknown reads as destroyed
}

TEST_F(FailureManagerTest, RandomFailureAndCascadeUseTheRolls) {
  // The roll is scaled by the 14 systems and cut to an index: 13.5 becomes 13. Aiming at the
  // middle of the slot keeps rounding from picking a neighbour.
  rolls.queue = {13.5 / 14.0};  // the last system
  fm->random_system_failure();
  EXPECT_TRUE(fm->is_system_destroyed(System::LIFE_SUPPORT));
  EXPECT_EQ(critical.back(), "WARNING: Life support offline - seek dock immediately");

  // AFT around MAIN_ENGINE: FUEL hit (0.1 + 0.3 * 0.5), TURBOPUMP spared,
  // PREBURNER hit (0.1), RCS spared.
  damaged.clear();
  // A neighbour takes one roll to decide the hit, and a second for severity only if it was hit, so
  // the queue is not in fixed pairs: 0.1 hits with 0.5, 0.9 spares, 0.29 hits with 0.0, 0.3
  // spares. The last value shows that a roll of exactly 0.3 is no hit.
  rolls.queue = {0.1, 0.5, 0.9, 0.29, 0.0, 0.3};
  fm->cascade_failure(System::MAIN_ENGINE);
  EXPECT_NEAR(fm->get_system_health(System::FUEL_SYSTEM), 0.75f, 1e-6);
  EXPECT_FLOAT_EQ(fm->get_system_health(System::TURBOPUMP), 1.0f);
  EXPECT_NEAR(fm->get_system_health(System::PREBURNER), 0.9f, 1e-6);
  EXPECT_FLOAT_EQ(fm->get_system_health(System::MAIN_ENGINE), 1.0f);
  EXPECT_FLOAT_EQ(fm->get_system_health(System::RCS), 1.0f);
  EXPECT_EQ(damaged.size(), 2u);
}

}  // namespace
