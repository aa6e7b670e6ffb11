/*
 * Pins the built-in figures for ships and engines. Two tables hold the expected values, and a loop
 * over each looks up the record and compares its fields and the values computed from them. The
 * other tests cover ids and enum values out of range, the order of systems within a stage, and
 * start-up times that do not fit together. Whoever changes a ship's or an engine's numbers must
 * change its row here too, totals included.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/glm.hpp>

#include "resources/ships/engine_definition.h"
#include "resources/ships/ship_systems_data.h"

using game::EngineDefinition;
using game::ShipSystemsData;
using System = ShipSystemsData::SystemType;
using Stage = ShipSystemsData::InitStage;
using Engine = EngineDefinition::EngineType;

namespace {

TEST(ShipSystemsDataTest, EveryShipTypeRecord) {
  struct Case {
    int id;
    Engine engine;
    int engines;
    Engine rcs;
    int rcs_count;
    std::vector<System> backups;
    // Seconds per stage, indexed by the stage's enum value.
    float times[5];
    // The total is the sum of the five times, and the minimum is the sum of the first two, the
    // stages that cannot be skipped. Ship 0 has 5 + 8 + 4 + 3 + 3 = 23 and 5 + 8 = 13. Both are
    // written out, so a changed stage time must be carried into them by hand.
    float total, minimum;
    bool auto_start, quick, stealth;
  };
  const std::vector<Case> cases = {
      {0, Engine::DRACO, 2, Engine::DRACO, 4, {}, {5, 8, 4, 3, 3}, 23, 13, true, false, false},
      {1, Engine::MERLIN, 2, Engine::DRACO, 8, {System::ECU}, {8, 12, 6, 5, 4}, 35, 20, false, false, false},
      {2, Engine::MERLIN, 3, Engine::DRACO, 8, {System::ECU, System::COOLING}, {7, 14, 8, 5, 4}, 38, 21, false, true,
       false},
      {3, Engine::ION, 4, Engine::DRACO, 12, {System::ECU, System::MCU, System::COOLING, System::FUEL_SYSTEM},
       {10, 20, 5, 6, 5}, 46, 30, false, false, true},
      {4, Engine::RAPTOR, 3, Engine::SUPER_DRACO, 4,
       {System::ECU, System::MCU, System::COOLING, System::FUEL_SYSTEM, System::WEAPONS, System::SHIELDS},
       {12, 25, 10, 8, 6}, 61, 37, false, false, false},
      {5, Engine::MERLIN, 2, Engine::DRACO, 10, {System::ECU, System::MCU}, {7, 12, 5, 4, 5}, 33, 19, false, false,
       false},
      {6, Engine::RAPTOR, 1, Engine::DRACO, 8, {System::ECU}, {6, 10, 5, 4, 3}, 28, 16, false, true, false},
      {7, Engine::MERLIN, 4, Engine::DRACO, 8, {System::ECU, System::WEAPONS, System::SHIELDS}, {10, 18, 12, 8, 4}, 52,
       28, false, false, false},
      {8, Engine::FUSION, 2, Engine::ION, 6, {System::ECU, System::MCU, System::COOLING}, {10, 22, 8, 6, 5}, 51, 32,
       false, false, true},
  };
  for (const Case& c : cases) {
    // The cases share the same checks, so the id tells which ship failed.
    SCOPED_TRACE(c.id);
    auto d = ShipSystemsData::get_by_ship_id(c.id);
    EXPECT_EQ(d->ship_id, c.id);
    EXPECT_EQ(d->primary_engine_type, c.engine);
    EXPECT_EQ(d->engine_count, c.engines);
    EXPECT_EQ(d->rcs_engine_type, c.rcs);
    EXPECT_EQ(d->rcs_count, c.rcs_count);
    // Vectors compare element by element, so the backups must also come in the order of the table.
    EXPECT_EQ(d->get_backup_systems(), c.backups);
    for (int s = 0; s < 5; ++s) EXPECT_FLOAT_EQ(d->get_stage_time(Stage(s)), c.times[s]);
    EXPECT_FLOAT_EQ(d->get_total_init_time(), c.total);
    EXPECT_FLOAT_EQ(d->get_minimum_init_time(), c.minimum);
    EXPECT_EQ(d->auto_start_capable, c.auto_start);
    EXPECT_EQ(d->quick_start_mode, c.quick);
    EXPECT_EQ(d->stealth_startup, c.stealth);
    EXPECT_FALSE(d->can_skip_stage(Stage::BASE_SYSTEMS));
    EXPECT_FALSE(d->can_skip_stage(Stage::PROPULSION));
    EXPECT_TRUE(d->can_skip_stage(Stage::WEAPONS));
    EXPECT_TRUE(d->can_skip_stage(Stage::SHIELDS));
    EXPECT_TRUE(d->can_skip_stage(Stage::AUTOPILOT));
    for (int s = 0; s < ShipSystemsData::SYSTEM_COUNT; ++s) {
      // Asks about each system and not just the listed ones, so a backup too many is caught as
      // well as one missing.
      bool listed = std::find(c.backups.begin(), c.backups.end(), System(s)) != c.backups.end();
      EXPECT_EQ(d->has_backup_for(System(s)), listed) << s;
    }
  }
  // Each call is a record of its own.
  EXPECT_NE(ShipSystemsData::get_warbird_systems(), ShipSystemsData::get_warbird_systems());
}

TEST(ShipSystemsDataTest, UnknownIdsAndValues) {
  // 9 is the first id past the table, -1 lies below it and 1000 far beyond; each falls back to the
  // record of ship 0.
  for (int id : {9, -1, 1000}) {
    SCOPED_TRACE(id);
    auto d = ShipSystemsData::get_by_ship_id(id);
    EXPECT_EQ(d->ship_id, 0);
    // Ship 0 is the only one in the table with auto-start, so this tells its record from the
    // others.
    EXPECT_TRUE(d->auto_start_capable);
  }
  // Values out of range get a neutral answer: 0 seconds, false, an empty list or "UNKNOWN". Stages
  // run from 0 to 4, so 5 is the first one past the end.
  ShipSystemsData d;
  EXPECT_FLOAT_EQ(d.get_stage_time(Stage(5)), 0.0f);
  EXPECT_FALSE(d.can_skip_stage(Stage(-1)));
  EXPECT_FALSE(d.has_backup_for(System(14)));
  EXPECT_TRUE(ShipSystemsData::get_systems_in_stage(Stage(7)).empty());
  EXPECT_EQ(ShipSystemsData::get_system_name(System(14)), "UNKNOWN");
  EXPECT_EQ(ShipSystemsData::get_stage_name(Stage(-3)), "UNKNOWN");
}

TEST(ShipSystemsDataTest, StagesHoldTheirSystemsInOrder) {
  // The order within a stage is part of what is checked, not just the members.
  EXPECT_EQ(ShipSystemsData::get_systems_in_stage(Stage::BASE_SYSTEMS),
            (std::vector<System>{System::ECU, System::MCU, System::NAV_LIGHTS}));
  EXPECT_EQ(ShipSystemsData::get_systems_in_stage(Stage::PROPULSION),
            (std::vector<System>{System::FUEL_SYSTEM, System::TURBOPUMP, System::MAIN_ENGINE, System::COOLING,
                                 System::RCS}));
  EXPECT_EQ(ShipSystemsData::get_systems_in_stage(Stage::AUTOPILOT),
            (std::vector<System>{System::AUTOPILOT, System::RADAR}));
  // PREBURNER and LIFE_SUPPORT belong to no stage, so a walk over the five stages does not meet
  // them.
  for (int s = 0; s < 5; ++s)
    for (System sys : ShipSystemsData::get_systems_in_stage(Stage(s)))
      EXPECT_TRUE(sys != System::PREBURNER && sys != System::LIFE_SUPPORT);
  // These names are shortened display text and differ from the enum's spelling, so they cannot be
  // derived from it.
  EXPECT_EQ(ShipSystemsData::get_system_name(System::FUEL_SYSTEM), "FUEL SYS");
  EXPECT_EQ(ShipSystemsData::get_system_name(System::LIFE_SUPPORT), "LIFE SUP");
  EXPECT_EQ(ShipSystemsData::get_stage_name(Stage::BASE_SYSTEMS), "BASE SYSTEMS");
}

TEST(EngineDefinitionTest, EveryEngineModel) {
  struct Case {
    Engine type;
    const char* name;
    const char* maker;
    // tmin and tmax are compared with the x and y of throttle_range.
    float thrust, efficiency, tmin, tmax, gimbal, startup;
    bool preburner;
    float spinup;
    int ignition;
    float failure;
    bool restart;
    glm::vec3 exhaust;
    float length;
    const char* sound;
    // In each row this is startup plus spinup, plus 2 s where a preburner is needed: Raptor has 8
    // + 3 + 2 = 13. It is not the sum of the stages listed, which for Raptor is 3 + 2 + 1.5 + 5 +
    // 0.5 = 12.
    float total;
    // Main Ignition lasts startup minus spinup, for Fusion 15 - 5 = 10 s. The turbopump stage
    // appears only with a spin-up above 0 and the two preburner stages only where one is required;
    // Verify Thrust, 0.5 s, ends each list.
    std::vector<std::pair<std::string, float>> stages;
  };
  const std::vector<Case> cases = {
      {Engine::DRACO, "Draco RCS", "Stellar Dynamics", 0.6f, 0.8f, 0.1f, 1.0f, 0.0f, 0.5f, false, 0.0f, 1, 0.01f, true,
       {1.0f, 0.9f, 0.5f}, 0.5f, "hiss", 0.5f, {{"Main Ignition", 0.5f}, {"Verify Thrust", 0.5f}}},
      {Engine::MERLIN, "Merlin 1D+", "Stellar Dynamics", 1.0f, 1.0f, 0.4f, 1.0f, 5.0f, 3.0f, false, 1.5f, 2, 0.02f,
       true, {1.0f, 0.6f, 0.2f}, 1.0f, "rumble", 4.5f,
       {{"Turbopump Spinup", 1.5f}, {"Main Ignition", 1.5f}, {"Verify Thrust", 0.5f}}},
      {Engine::RAPTOR, "Raptor 2", "Stellar Dynamics", 1.4f, 1.3f, 0.2f, 1.0f, 8.0f, 8.0f, true, 3.0f, 4, 0.03f, true,
       {0.3f, 0.5f, 1.0f}, 1.3f, "rumble", 13.0f,
       {{"Turbopump Spinup", 3.0f}, {"Preburner Ignition", 2.0f}, {"Ox Preburner", 1.5f}, {"Main Ignition", 5.0f},
        {"Verify Thrust", 0.5f}}},
      {Engine::SUPER_DRACO, "SuperDraco", "Stellar Dynamics", 1.2f, 0.7f, 0.2f, 1.0f, 0.0f, 0.1f, false, 0.0f, 1,
       0.01f, true, {1.0f, 0.8f, 0.3f}, 0.8f, "rumble", 0.1f, {{"Main Ignition", 0.1f}, {"Verify Thrust", 0.5f}}},
      {Engine::ION, "Hall-Effect Thruster", "Quantum Propulsion", 0.3f, 3.0f, 0.0f, 1.0f, 0.0f, 5.0f, false, 0.0f, 1,
       0.015f, true, {0.5f, 0.7f, 1.0f}, 2.0f, "silent", 5.0f, {{"Main Ignition", 5.0f}, {"Verify Thrust", 0.5f}}},
      {Engine::FUSION, "Tokamak Drive", "Advanced Stellar Corp", 2.0f, 2.0f, 0.3f, 1.0f, 3.0f, 15.0f, true, 5.0f, 5,
       0.04f, false, {1.0f, 0.3f, 1.0f}, 1.5f, "whine", 22.0f,
       {{"Turbopump Spinup", 5.0f}, {"Preburner Ignition", 2.0f}, {"Ox Preburner", 1.5f}, {"Main Ignition", 10.0f},
        {"Verify Thrust", 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = EngineDefinition::get_by_type(c.type);
    EXPECT_EQ(e->engine_type, c.type);
    EXPECT_EQ(e->engine_name, c.name);
    EXPECT_EQ(e->manufacturer, c.maker);
    EXPECT_FLOAT_EQ(e->thrust_rating, c.thrust);
    EXPECT_FLOAT_EQ(e->efficiency, c.efficiency);
    EXPECT_FLOAT_EQ(e->throttle_range.x, c.tmin);
    EXPECT_FLOAT_EQ(e->throttle_range.y, c.tmax);
    EXPECT_FLOAT_EQ(e->gimbal_range, c.gimbal);
    EXPECT_FLOAT_EQ(e->startup_time, c.startup);
    EXPECT_EQ(e->preburner_required, c.preburner);
    EXPECT_FLOAT_EQ(e->turbopump_spinup, c.spinup);
    EXPECT_EQ(e->ignition_sequence, c.ignition);
    EXPECT_FLOAT_EQ(e->failure_rate, c.failure);
    EXPECT_EQ(e->restart_capable, c.restart);
    // Holds for all six engines, so it has no column in the table.
    EXPECT_TRUE(e->emergency_shutdown);
    EXPECT_EQ(e->exhaust_color, c.exhaust);
    EXPECT_FLOAT_EQ(e->exhaust_length, c.length);
    EXPECT_EQ(e->sound_profile, c.sound);
    EXPECT_FLOAT_EQ(e->get_total_startup_time(), c.total);
    auto stages = e->get_startup_stages();
    // ASSERT leaves the test when the sizes differ, because the loop below indexes both lists with
    // one counter.
    ASSERT_EQ(stages.size(), c.stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) {
      EXPECT_EQ(stages[i].name, c.stages[i].first);
      EXPECT_FLOAT_EQ(stages[i].duration, c.stages[i].second);
      EXPECT_FALSE(stages[i].description.empty());
    }
  }
}

TEST(EngineDefinitionTest, FallbacksAndClampedIgnition) {
  // Numbers outside the engine types fall back to the Merlin record.
  for (int t : {6, -1, 99}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(EngineDefinition::get_by_type(t)->engine_name, "Merlin 1D+");
  }
  EngineDefinition plain;
  // A default-built definition is not the looked-up Merlin: its name lacks "1D+" and its ignition
  // value is 1, not 2.
  EXPECT_EQ(plain.engine_name, "Merlin");
  EXPECT_EQ(plain.ignition_sequence, 1);
  // A spin-up longer than the start-up never gives a negative ignition step.
  plain.startup_time = 1.0f;
  // Main Ignition would last 1 - 4 = -3 s and is held at 0, while the total still adds both
  // values: 1 + 4 = 5.
  plain.turbopump_spinup = 4.0f;
  auto stages = plain.get_startup_stages();
  // With no preburner the list is spin-up, ignition and verification, so ignition sits at index 1.
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[1].name, "Main Ignition");
  EXPECT_FLOAT_EQ(stages[1].duration, 0.0f);
  EXPECT_FLOAT_EQ(plain.get_total_startup_time(), 5.0f);
}

}  // namespace
