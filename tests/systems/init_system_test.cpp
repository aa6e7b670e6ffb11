/*
 * Checks the start-up sequence that takes a docked ship through five stages to READY, then through
 * undocking to ACTIVE. A test hands initialize a systems record, starts the sequence and advances
 * time; systems come up one after another, and a scripted roll decides whether each succeeds. The
 * cadet record moves from stage to stage by itself, while the warbird record waits for the pilot
 * before each stage after the first. Signals are flattened into one list of strings, so the order
 * between different signals can be checked as well as their presence. Failure chances come from
 * the failure manager, whose health values link the two systems.
 */
#include <gtest/gtest.h>

#include <limits>

#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/system_failure_manager.h"
#include "tests/systems/systems_fixture.h"

using game::ShipInitializationSystem;
using game::ShipSystemsData;
using System = ShipSystemsData::SystemType;
using Stage = ShipSystemsData::InitStage;
using Init = ShipInitializationSystem;

namespace {

class InitSystemTest : public systems_test::SystemsTest {
 protected:
  InitSystemTest() {
    lights = add_system<game::NavigationLightSystem>();
    fm = add_system<game::SystemFailureManager>();
    init = add_system<ShipInitializationSystem>();
    init->roll_source = rolls.source();
    // Enum values are written as numbers, so "stage_failed 0 0" means BASE_SYSTEMS and ECU. The
    // handlers capture this helper by copy because they outlive the constructor; a reference to it
    // would dangle.
    auto s = [](auto v) { return std::to_string(static_cast<int>(v)); };
    init->stage_started.connect([=, this](Stage st) { events.push_back("stage_started " + s(st)); });
    init->stage_completed.connect([=, this](Stage st) { events.push_back("stage_completed " + s(st)); });
    init->stage_failed.connect(
        [=, this](Stage st, System sy) { events.push_back("stage_failed " + s(st) + " " + s(sy)); });
    init->system_ready.connect([=, this](System sy) { events.push_back("ready " + s(sy)); });
    init->system_failed.connect([=, this](System sy) { events.push_back("failed " + s(sy)); });
    init->backup_activated.connect([=, this](System sy) { events.push_back("backup " + s(sy)); });
    init->initialization_complete.connect([this] { events.push_back("complete"); });
    init->ready_for_undock.connect([this] { events.push_back("ready_for_undock"); });
    init->initialization_aborted.connect([this] { events.push_back("aborted"); });
  }
  // The record has to be in place before the start, because start_initialization without one only
  // warns and stays docked.
  void start(std::shared_ptr<ShipSystemsData> data) {
    init->initialize(ship, std::move(data));
    init->start_initialization();
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  const std::string& status(System s) const { return init->get_system_status(s).status; }

  game::NavigationLightSystem* lights;
  game::SystemFailureManager* fm;
  ShipInitializationSystem* init;
  std::vector<std::string> events;
};

TEST_F(InitSystemTest, CadetRunsAllStagesByItself) {
  start(ShipSystemsData::get_cadet_systems());
  EXPECT_EQ(init->failure_manager.get(), fm);  // found by child name
  int frames = 0;
  // The frame limit ends the loop if the start-up gets stuck; the upper time bound below then
  // fails instead of the test hanging.
  while (init->current_state() != Init::READY && frames < 60 * 40) {
    tree.step(systems_test::TICK);
    ++frames;
  }
  const double seconds = frames * systems_test::TICK;
  EXPECT_GE(seconds, 23.0);
  // Time left over when a system completes is dropped, so each of the 14 systems may overrun by up
  // to one tick.
  EXPECT_LE(seconds, 23.0 + 14 * systems_test::TICK);
  for (int st = 0; st < 5; ++st) EXPECT_TRUE(saw("stage_completed " + std::to_string(st))) << st;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "complete");
  EXPECT_EQ(events.back(), "ready_for_undock");
  EXPECT_FLOAT_EQ(init->get_total_progress(), 1.0f);
  EXPECT_TRUE(init->request_undock());
  EXPECT_EQ(init->current_state(), Init::LAUNCHING);
}

TEST_F(InitSystemTest, ManualStartUpWithFailureBackupAndRetry) {
  // ECU fails its roll; later TURBOPUMP does too.
  rolls.queue = {0.0, 0.99, 0.99, 0.99, 0.0};
  start(ShipSystemsData::get_warbird_systems());
  EXPECT_EQ(init->current_state(), Init::INITIALIZING);
  EXPECT_EQ(status(System::ECU), "initializing");
  EXPECT_EQ(lights->get_state(), game::NavigationLightSystem::OFF);

  // Three systems share the 8 s of the first stage, 8 / 3 s for each. The extra 0.1 s covers the
  // ticks that overrun.
  run(8.0 / 3.0 + 0.1);
  EXPECT_EQ(status(System::ECU), "failed");
  EXPECT_EQ(init->get_system_status(System::ECU).error_message, "Power regulation fault");
  EXPECT_TRUE(init->get_system_status(System::ECU).backup_available);
  EXPECT_TRUE(saw("failed 0"));
  EXPECT_TRUE(saw("stage_failed 0 0"));
  EXPECT_EQ(status(System::MCU), "initializing");  // the sequence goes on
  // This answers for the latest failure, here ECU, which has a backup. Once TURBOPUMP fails the
  // answer turns to false, although ECU is still down.
  EXPECT_TRUE(init->can_activate_backup());

  run(8.0 / 3.0);
  EXPECT_EQ(lights->get_state(), game::NavigationLightSystem::TESTING);  // NAV_LIGHTS started the test
  run(8.0 / 3.0);
  // BASE_SYSTEMS done: PROPULSION waits for the pilot.
  EXPECT_EQ(init->current_stage(), Stage::PROPULSION);
  EXPECT_TRUE(init->can_advance_stage());
  run(5.0);
  EXPECT_EQ(status(System::FUEL_SYSTEM), "standby");
  // Progress counts finished stages, one of five, and a failed ECU does not hold it back.
  EXPECT_FLOAT_EQ(init->get_total_progress(), 0.2f);
  EXPECT_FALSE(saw("stage_started 1"));

  init->advance_to_next_stage();
  EXPECT_TRUE(saw("stage_started 1"));
  EXPECT_EQ(status(System::FUEL_SYSTEM), "initializing");
  // TURBOPUMP draws the fifth roll, the 0.0 at the end of the queue. Later systems in this run
  // find the queue empty and succeed.
  run(12.5);
  EXPECT_EQ(status(System::TURBOPUMP), "failed");
  EXPECT_FALSE(init->can_activate_backup());  // the latest failure has no backup
  EXPECT_TRUE(init->can_retry());
  EXPECT_EQ(init->current_stage(), Stage::WEAPONS);

  // A waiting stage may be skipped: it is never initialised.
  events.clear();
  init->skip_current_stage();
  // No stage_started comes first, because the stage was still waiting for the pilot when it was
  // skipped.
  EXPECT_EQ(events, std::vector<std::string>{"stage_completed 2"});
  EXPECT_TRUE(init->is_stage_skipped(Stage::WEAPONS));
  EXPECT_EQ(status(System::WEAPONS), "standby");
  EXPECT_EQ(init->current_stage(), Stage::SHIELDS);
  EXPECT_TRUE(init->is_stage_waiting());

  init->advance_to_next_stage();
  run(5.5);
  init->advance_to_next_stage();
  run(4.5);
  EXPECT_EQ(init->current_state(), Init::READY);
  EXPECT_EQ(events.back(), "ready_for_undock");
  // READY, and even the ready_for_undock signal, mean that the sequence has ended, not that the
  // ship may leave. The undock request makes its own check of the failed systems.
  EXPECT_FALSE(init->request_undock());  // a failed ECU keeps the ship docked
  EXPECT_FALSE(init->can_launch_with_failures());

  // Retry the pump: once in vain, then it comes back.
  rolls.queue = {0.7, 0.3};
  init->retry_failed_system(System::TURBOPUMP);
  EXPECT_EQ(init->get_system_status(System::TURBOPUMP).error_message, "Retry failed: Spinup failure");
  init->retry_failed_system(System::TURBOPUMP);
  EXPECT_EQ(status(System::TURBOPUMP), "ready");
  // With the pump repaired and off the list, ECU is the latest failure again, so the question
  // about a backup is once more about ECU.
  EXPECT_EQ(init->get_latest_failed_system(), System::ECU);
  EXPECT_TRUE(init->can_activate_backup());

  // The ECU backup fails once, then takes over.
  events.clear();
  // A backup rolls for success like a system does: 0.05 is a failure, 0.5 passes. The failed
  // attempt reports again but must not add a second entry to the list, or ECU would still be
  // listed after the backup takes over.
  rolls.queue = {0.05, 0.5};
  EXPECT_FALSE(init->activate_backup(System::ECU));
  EXPECT_EQ(events, std::vector<std::string>{"failed 0"});
  EXPECT_EQ(init->failed_systems(), std::vector<System>{System::ECU});  // not appended again
  EXPECT_TRUE(init->activate_backup(System::ECU));
  EXPECT_EQ(events, (std::vector<std::string>{"failed 0", "backup 0", "ready 0"}));
  EXPECT_EQ(status(System::ECU), "ready");
  EXPECT_TRUE(init->get_system_status(System::ECU).using_backup);
  EXPECT_FALSE(init->can_retry());

  EXPECT_TRUE(init->request_undock());
  EXPECT_EQ(init->current_state(), Init::LAUNCHING);
  init->complete_undock();
  EXPECT_EQ(init->current_state(), Init::ACTIVE);
  // Completing the undock puts the preburner back to standby and clears its progress, although it
  // had come up during PROPULSION.
  EXPECT_EQ(status(System::PREBURNER), "standby");
  EXPECT_FLOAT_EQ(init->get_system_status(System::PREBURNER).progress, 0.0f);
}

TEST_F(InitSystemTest, SkipRefusedWhereForbidden) {
  // Before any start-up, then in the two stages that may never be skipped.
  init->initialize(ship, ShipSystemsData::get_warbird_systems());
  init->skip_current_stage();
  EXPECT_TRUE(warned("no start-up in progress"));
  init->start_initialization();
  init->skip_current_stage();
  EXPECT_TRUE(warned("Cannot skip stage: BASE SYSTEMS"));
  // Long enough to finish the 8 s base stage, so the next refusal concerns PROPULSION while it
  // waits: waiting does not make a forbidden stage skippable.
  run(8.5);
  init->skip_current_stage();
  EXPECT_TRUE(warned("Cannot skip stage: PROPULSION"));
  EXPECT_TRUE(init->skipped_stages().empty());
  EXPECT_FALSE(saw("stage_completed 1"));

  // Skipping a running AUTOPILOT stage completes the start-up at once.
  init->advance_to_next_stage();
  run(12.5);
  // The two calls skip WEAPONS and then SHIELDS, both still waiting, which leaves AUTOPILOT for
  // the advance to start.
  init->skip_current_stage();
  init->skip_current_stage();
  init->advance_to_next_stage();
  tree.step(systems_test::TICK);
  EXPECT_EQ(status(System::AUTOPILOT), "initializing");
  init->skip_current_stage();
  EXPECT_EQ(init->current_state(), Init::READY);
  EXPECT_EQ(status(System::RADAR), "standby");

  // Once ready, and in flight, neither a skip nor an advance finishes the
  // start-up again.
  for (auto when : {Init::READY, Init::ACTIVE}) {
    SCOPED_TRACE(when);
    // The state is changed before the list is cleared, so what the check sees can come only from
    // the skip and the advance.
    if (when == Init::ACTIVE) init->complete_undock();
    events.clear();
    init->skip_current_stage();
    init->advance_to_next_stage();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(init->current_state(), when);
  }
}

TEST_F(InitSystemTest, FailureChanceFollowsSystemHealth) {
  struct Case {
    float damage;
    double roll;
    bool fails;
  };
  // The chance is 0.02 + 0.06 * damage, giving 0.02, 0.05 and 0.08. The rolls lie 0.001 to either
  // side, so a small error in the formula changes a result.
  const Case cases[] = {
      {0.0f, 0.019, true}, {0.0f, 0.021, false}, {0.5f, 0.049, true},
      {0.5f, 0.051, false}, {1.0f, 0.079, true},  {1.0f, 0.081, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.damage << " " << c.roll);
    fm->reset_all_systems();
    if (c.damage > 0.0f) fm->_damage_system(System::MCU, c.damage);
    // The first roll belongs to ECU, which comes up before MCU; 0.99 lets it pass, so the case's
    // own roll reaches MCU.
    rolls.queue = {0.99, c.roll};
    start(ShipSystemsData::get_warbird_systems());
    run(6.0);
    EXPECT_EQ(init->is_system_failed(System::MCU), c.fails);
  }
  // Without a failure manager the chance is the base one.
  init->failure_manager.reset();
  // Clearing the reference is not enough: initialize looks for the manager among the ship's
  // children and would find it again. The roll of 0.03 then passes because it is above the base
  // chance of 0.02.
  ship->remove_child(fm);
  rolls.queue = {0.03};
  start(ShipSystemsData::get_warbird_systems());
  run(3.0);
  EXPECT_EQ(status(System::ECU), "ready");
}

TEST_F(InitSystemTest, StepsAndBadTiming) {
  // One long frame completes one system only, and its excess is dropped.
  auto data = ShipSystemsData::get_warbird_systems();
  data->base_systems_time = 1.5f;
  start(data);
  // At 1.5 s for three systems each needs 0.5 s, so this frame has time for two. Only ECU
  // finishes, and MCU starts from zero.
  tree.step(1.0);
  EXPECT_EQ(status(System::ECU), "ready");
  EXPECT_EQ(status(System::MCU), "initializing");
  EXPECT_FLOAT_EQ(init->get_system_status(System::MCU).progress, 0.0f);

  // A stage with no time (or a broken one) completes a system each frame.
  for (float bad : {0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    data = ShipSystemsData::get_warbird_systems();
    data->base_systems_time = bad;
    start(data);
    // Three frames for three systems. Dividing a stage time of zero, or a broken one, must not
    // leave a system that can never finish.
    for (int i = 0; i < 3; ++i) tree.step(systems_test::TICK);
    EXPECT_EQ(init->current_stage(), Stage::PROPULSION);
    EXPECT_FLOAT_EQ(init->get_total_progress(), 0.2f);
  }

  // A start without a systems record stays docked.
  auto* bare = ship->add_child(std::make_unique<ShipInitializationSystem>("Bare"));
  // This instance was never given a record through initialize, so both ways of starting have to
  // refuse.
  bare->start_initialization();
  bare->start_auto_sequence();
  EXPECT_EQ(bare->current_state(), Init::DOCKED);
  EXPECT_TRUE(warned("no systems record"));
}

TEST_F(InitSystemTest, AutoSequenceAbortAndBackupRules) {
  init->initialize(ship, ShipSystemsData::get_warbird_systems());
  init->start_auto_sequence();
  EXPECT_TRUE(warned("Ship does not support auto-sequence"));
  EXPECT_EQ(init->current_state(), Init::DOCKED);

  // Cadet: no backups at all; a failed RADAR does not block the undock.
  rolls.queue = {0.0};
  start(ShipSystemsData::get_cadet_systems());
  run(24.0);
  // Filled now but drawn at the next start. The backup requests in between are refused without
  // drawing a roll; one draw there would shift the queue and fail the 11th system instead of
  // RADAR.
  rolls.queue = {0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.99, 0.0};  // RADAR is the 12th
  init->abort_initialization();
  EXPECT_EQ(events.back(), "aborted");
  EXPECT_FALSE(init->request_undock());
  EXPECT_EQ(init->current_state(), Init::DOCKED);
  events.clear();
  EXPECT_FALSE(init->activate_backup(System::ECU));
  EXPECT_FALSE(init->activate_backup(System::RADAR));
  EXPECT_TRUE(events.empty());

  // A new start rolls everything again; the earlier failure stays listed.
  init->start_initialization();
  run(24.0);
  EXPECT_EQ(init->current_state(), Init::READY);
  EXPECT_EQ(status(System::ECU), "ready");
  // The list of failures outlives a restart while the records are made anew, which is why ECU is
  // listed here and yet ready. Code that needs the present state should read the status and not
  // this list.
  EXPECT_EQ(init->failed_systems(), (std::vector<System>{System::ECU, System::RADAR}));
  EXPECT_FALSE(init->can_launch_with_failures());
  // The gate reads the records: ECU passed this time, and RADAR never blocks.
  EXPECT_TRUE(init->request_undock());
}

}  // namespace
