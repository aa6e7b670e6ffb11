/*
 * Checks how EngineSystem names, heats, damages and switches engines, and how its rpm tracks the
 * thrust command. The fixture subscribes to the system's signals and stores what arrives, so a
 * test can compare the state it reads back with the reports sent on the way. A typical test builds
 * engines, sets the ship's thrust flag or calls a power or damage method, then advances simulated
 * time; where a status has to follow from integrity, a tick must pass first. The rpm test stands
 * apart: it calls step_rpm directly and builds no engines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "scripts/core/systems/engine_system.h"
#include "tests/systems/systems_fixture.h"

using game::EngineSystem;

namespace {

class EngineSystemTest : public systems_test::SystemsTest {
 protected:
  // Connecting before a test calls initialize_engines means that the thrust signal sent during the
  // build is recorded too. Tests interested in a later change clear the vectors first.
  EngineSystemTest() {
    engines = add_system<EngineSystem>();
    engines->engine_status_changed.connect([this](int id, EngineSystem::EngineStatus s) { statuses.push_back({id, s}); });
    engines->thrust_changed.connect([this](float t) { thrust.push_back(t); });
    engines->engine_overheating.connect([this](int, float) { ++overheats; });
    engines->engine_failure.connect([this](int id) { failures.push_back(id); });
  }
  // Dereferences without a check, while get_engine_status returns nullptr for an unknown id, so
  // the id must belong to an engine that was built.
  const EngineSystem::EngineData& e(int id) { return *engines->get_engine_status(id); }
  EngineSystem* engines;
  std::vector<std::pair<int, EngineSystem::EngineStatus>> statuses;
  std::vector<float> thrust;
  std::vector<int> failures;
  int overheats = 0;
};

TEST_F(EngineSystemTest, NamesByCount) {
  struct Case {
    int count;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1, {"Engine-1"}},
      {2, {"Port", "Starboard"}},
      {3, {"Port", "Main", "Starboard"}},
      {4, {"Port-1", "Port-2", "Starboard-1", "Starboard-2"}},
      {5, {"Port-1", "Port-2", "Main", "Starboard-1", "Starboard-2"}},
      {6, {"Port-1", "Port-2", "Port-3", "Starboard-1", "Starboard-2", "Starboard-3"}},
      {7, {"Engine-1", "Engine-2", "Engine-3", "Engine-4", "Engine-5", "Engine-6", "Engine-7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    thrust.clear();
    // The same system is rebuilt for each case, so a build has to replace the earlier engines:
    // otherwise the second case would list three names instead of two.
    engines->initialize_engines(c.count, ship);
    std::vector<std::string> names;
    for (const auto& d : engines->get_all_engines()) {
      names.push_back(d.name);
      EXPECT_EQ(d.status, EngineSystem::ONLINE);
      EXPECT_FLOAT_EQ(d.integrity, 100.0f);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(thrust, std::vector<float>{1.0f});
  }
  // A broken count builds no engines and keeps the multiplier whole.
  engines->initialize_engines(-3, ship);
  EXPECT_TRUE(engines->get_all_engines().empty());
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 1.0f);
  EXPECT_TRUE(warned("engine count -3"));
}

TEST_F(EngineSystemTest, SustainedThrustOverheatsThenDamages) {
  engines->initialize_engines(2, ship);
  ship->thrusting = true;
  // Heat rises by 5 a second, so 18 s give 90: above the 85 where the overheating signal starts,
  // below the 95 where damage does.
  run(18.0);
  EXPECT_NEAR(e(0).temperature, 90.0f, 0.01f);
  EXPECT_GT(overheats, 0);
  EXPECT_FLOAT_EQ(e(0).integrity, 100.0f);
  run(1.0);  // 95 reached: two integrity points a second from now on
  run(10.0);
  EXPECT_GE(e(0).temperature, 95.0f);
  EXPECT_NEAR(e(0).integrity, 80.0f, 0.1f);
  EXPECT_NEAR(e(0).thrust_output, e(0).integrity / 100.0f, 1e-5);  // follows integrity without a signal
  EXPECT_TRUE(statuses.empty());

  // Going from 80 to 50 at two points a second takes 15 s, which leaves about one second of
  // cooling after the change to DAMAGED.
  run(16.0);  // integrity falls to 50: DAMAGED, output 0.6, cooling
  EXPECT_EQ(e(0).status, EngineSystem::DAMAGED);
  EXPECT_FLOAT_EQ(e(0).thrust_output, 0.6f);
  // Both engines heat alike, so each reports once. The ASSERT stops the test before statuses[0]
  // could be read from an empty vector.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], std::make_pair(0, EngineSystem::DAMAGED));
  EXPECT_FLOAT_EQ(thrust.back(), 0.6f);
  const float integrity = e(0).integrity;
  const float temperature = e(0).temperature;
  // The ship is still thrusting here, so the 8 degrees lost come from the engine's status and not
  // from a released throttle.
  run(1.0);
  EXPECT_FLOAT_EQ(e(0).integrity, integrity);  // a damaged engine does not heat
  EXPECT_NEAR(e(0).temperature, temperature - 8.0f, 0.01f);
}

TEST_F(EngineSystemTest, CoolingAndOverheatSignalWhileAbove85) {
  engines->initialize_engines(1, ship);
  ship->thrusting = true;
  run(8.0);
  ship->thrusting = false;
  EXPECT_NEAR(e(0).temperature, 40.0f, 0.01f);
  run(5.0);
  EXPECT_NEAR(e(0).temperature, 0.0f, 0.01f);
  // Cooling runs at 8 a second and has already used up the 40 degrees; without a floor at zero
  // this second would end at -8.
  run(1.0);
  EXPECT_FLOAT_EQ(e(0).temperature, 0.0f);

  ship->thrusting = true;
  run(18.0);  // 90
  ship->thrusting = false;
  overheats = 0;
  // The signal repeats on each tick above the limit: 88 and 86 count, 84 and 82 do not.
  tree.step(0.25);  // 88
  tree.step(0.25);  // 86
  tree.step(0.25);  // 84
  tree.step(0.25);
  EXPECT_EQ(overheats, 2);
}

TEST_F(EngineSystemTest, PowerSwitchesAndMultiplier) {
  engines->initialize_engines(2, ship);
  thrust.clear();
  engines->set_engine_power(0, false);
  EXPECT_EQ(e(0).status, EngineSystem::OFFLINE);
  EXPECT_EQ(statuses.back(), std::make_pair(0, EngineSystem::OFFLINE));
  // The multiplier is the mean of the engine outputs: (0 + 1) / 2 = 0.5.
  EXPECT_EQ(thrust, std::vector<float>{0.5f});
  auto summary = engines->get_status_summary();
  EXPECT_EQ(summary["online"], 1);
  EXPECT_EQ(summary["offline"], 1);
  EXPECT_FLOAT_EQ(summary["thrust_percent"].get<float>(), 50.0f);
  run(1.0);
  EXPECT_EQ(e(0).status, EngineSystem::OFFLINE);  // the status pass leaves it off

  // Switching an engine that is already on still reports.
  engines->set_engine_power(1, true);
  EXPECT_EQ(statuses.size(), 2u);
  engines->emergency_shutdown_all();
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 0.0f);
  engines->restart_all();
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 1.0f);

  statuses.clear();
  engines->set_engine_power(5, true);
  engines->set_engine_power(-1, false);
  EXPECT_TRUE(statuses.empty());
}

TEST_F(EngineSystemTest, SwitchingOnByIntegrity) {
  engines->initialize_engines(1, ship);
  engines->set_engine_power(0, false);
  engines->damage_engine(0, 60.0f);
  thrust.clear();
  // Switching on first sets the output to integrity / 100, here 40 / 100 = 0.4. The next tick
  // replaces it with the fixed 0.6 of a damaged engine, and does so without a second thrust
  // signal.
  engines->set_engine_power(0, true);
  EXPECT_EQ(e(0).status, EngineSystem::DAMAGED);
  EXPECT_FLOAT_EQ(e(0).thrust_output, 0.4f);
  EXPECT_EQ(thrust, std::vector<float>{0.4f});
  tree.step(systems_test::TICK);
  EXPECT_FLOAT_EQ(e(0).thrust_output, 0.6f);
  EXPECT_EQ(thrust.size(), 1u);

  engines->damage_engine(0, 20.0f);
  engines->set_engine_power(0, true);
  EXPECT_EQ(e(0).status, EngineSystem::CRITICAL);
  EXPECT_FLOAT_EQ(e(0).thrust_output, 0.25f);
}

TEST_F(EngineSystemTest, DestroyedEngineIsFinal) {
  engines->initialize_engines(2, ship);
  engines->set_engine_power(1, false);
  engines->damage_engine(1, 500.0f);
  tree.step(systems_test::TICK);
  EXPECT_EQ(e(1).status, EngineSystem::DESTROYED);  // switched off or not
  EXPECT_EQ(failures, std::vector<int>{1});
  statuses.clear();
  engines->set_engine_power(1, true);
  engines->repair_engine(1, 50.0f);
  run(1.0);
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_FLOAT_EQ(e(1).integrity, 0.0f);
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 0.5f);
  EXPECT_EQ(engines->get_online_count(), 1);

  // Engine 1 is already destroyed, so the random choice has one candidate left and the result is
  // certain. After the next tick none remains, which is reported as -1.
  EXPECT_EQ(engines->damage_random_engine(500.0f), 0);
  tree.step(systems_test::TICK);
  EXPECT_EQ(engines->damage_random_engine(10.0f), -1);
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 0.0f);
  EXPECT_EQ(engines->get_status_summary()["destroyed"], 2);
}

TEST_F(EngineSystemTest, WithoutEnginesOrShip) {
  EXPECT_FLOAT_EQ(engines->get_total_thrust_multiplier(), 1.0f);
  EXPECT_EQ(engines->get_engine_status(0), nullptr);
  EXPECT_FLOAT_EQ(engines->get_status_summary()["avg_temperature"].get<float>(), 0.0f);
  // An owner that does not answer `is_thrusting` never thrusts.
  vz::Node plain("Plain");
  engines->initialize_engines(2, &plain);
  run(30.0);
  EXPECT_FLOAT_EQ(e(0).temperature, 0.0f);
}

TEST_F(EngineSystemTest, RpmFollowsTheThrustCommandAtItsRate) {
  EXPECT_FLOAT_EQ(engines->get_max_rpm(), 8000.0f);
  EXPECT_FLOAT_EQ(engines->get_idle_rpm(), 800.0f);
  engines->set_engine_rpm(800.0f);
  // Full thrust: 7200 more at 3000 a second is 2.4 s, and it stops there.
  for (int i = 0; i < 143; ++i) engines->step_rpm(1.0f / 60.0f, 1.0f);
  // A step adds 3000 / 60 = 50 rpm, so 143 steps reach 7950 and the next one lands on 8000.
  EXPECT_LT(engines->get_engine_rpm(), 8000.0f);
  engines->step_rpm(1.0f / 60.0f, 1.0f);
  EXPECT_NEAR(engines->get_engine_rpm(), 8000.0f, 1e-2f);
  engines->step_rpm(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(engines->get_engine_rpm(), 8000.0f);
  EXPECT_FLOAT_EQ(engines->get_rpm_fraction(), 1.0f);
  struct Case {
    float thrust, settles;
  };
  // From zero up the target is idle plus a share of the 7200 range: 800 + 0.5 * 7200 = 4400. Full
  // reverse settles at 480, below idle, and a command of 9 is held at full thrust.
  for (const Case& c : {Case{-1.0f, 480.0f}, Case{0.0f, 800.0f}, Case{0.5f, 4400.0f}, Case{9.0f, 8000.0f}}) {
    SCOPED_TRACE(c.thrust);
    // Five seconds allow 15000 rpm of change, more than the 7520 between 8000 and 480, so a case
    // settles wherever the previous one ended.
    for (int i = 0; i < 5; ++i) engines->step_rpm(1.0f, c.thrust);
    EXPECT_FLOAT_EQ(engines->get_engine_rpm(), c.settles);
    EXPECT_FLOAT_EQ(engines->get_target_rpm(), c.settles);
  }
  // A larger engine model raises the top; broken figures change nothing.
  engines->set_rpm_limits(8000.0f * 1.5f, 800.0f);
  engines->set_rpm_limits(std::nanf(""), 800.0f);
  // Refused as a pair: the usable 9000 is not taken when the idle figure is negative, so the top
  // stays at 12000.
  engines->set_rpm_limits(9000.0f, -1.0f);
  engines->set_engine_rpm(std::numeric_limits<float>::infinity());
  engines->step_rpm(std::nanf(""), 1.0f);
  engines->step_rpm(1.0f, std::nanf(""));
  EXPECT_FLOAT_EQ(engines->get_max_rpm(), 12000.0f);
  EXPECT_FLOAT_EQ(engines->get_engine_rpm(), 8000.0f);
  engines->set_rpm_limits(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(engines->get_rpm_fraction(), 0.0f);
}

}  // namespace
