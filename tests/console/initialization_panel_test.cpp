/*
 * Drives the start-up checklist panel through its own switches and buttons, and checks its texts,
 * colours and button states against the start-up system behind it. The fixture builds a console
 * and takes the panel from it; the tests queue rolls that decide which systems fail, then step the
 * scene tree until a stage waits. A roll has to be queued before the press that uses it. Texts are
 * read straight after a press, button states after a further frame. The last test does without the
 * fixture's panel and uses one with no start-up system bound.
 */
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "scripts/ui/components/physical_toggle_switch.h"
#include "scripts/ui/components/push_button_control.h"
#include "tests/console/console_fixture.h"

using namespace console_test;
using game::InitializationPanel;
using game::PushButtonControl;
using Stage = game::ShipSystemsData::InitStage;

namespace {

class ChecklistTest : public ConsoleTest {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can use panel without
  // a null check of their own.
  void SetUp() override {
    ConsoleTest::SetUp();
    make_console();
    panel = console->initialization_panel;
    ASSERT_TRUE(panel);
  }
  // The guard goes before the handle. Once a switch has been flipped this way, press_handle alone
  // switches it again, as the power-off step in the second test does.
  static void flip(game::PhysicalToggleSwitch* s) {
    s->press_guard();
    s->press_handle();
  }
  static void press(PushButtonControl* b) {
    b->pointer_down();
    b->pointer_up();
  }
  std::string row_status(Stage s) const { return panel->row(s).status->text; }
  // WARNING counts as offered too: a blinking button can still be pressed.
  bool offered(PushButtonControl* b) const { return b->get_state() != PushButtonControl::DISABLED; }
  // Runs until the current stage has finished and waits for NEXT STAGE.
  void run_stage() {
    // The cap of 60 * 30 = 1800 steps keeps a stage that never finishes from hanging the test. The
    // last stage has no NEXT STAGE to wait for, so leaving INITIALIZING has to end the loop as
    // well.
    for (int i = 0; i < 60 * 30 && !init->is_stage_waiting() &&
                    init->current_state() == game::ShipInitializationSystem::INITIALIZING;
         ++i)
      tree.step(FRAME);
    tree.step(FRAME);  // the panel sees the wait
  }
  InitializationPanel* panel = nullptr;
};

}  // namespace

TEST_F(ChecklistTest, ManualStartUpWithAFaultABackupARetryAndASkip) {
  EXPECT_EQ(panel->get_status_text(), InitializationPanel::STANDBY_TEXT);
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::AMBER);
  EXPECT_FALSE(panel->auto_start_button->visible);  // a warbird does not start by itself
  EXPECT_TRUE(panel->undock_switch->disabled);
  tree.step(FRAME);
  for (auto* b : {panel->next_stage_button, panel->backup_button, panel->retry_button}) EXPECT_FALSE(offered(b));

  // Start-up and retry read a roll in opposite directions: at start-up 0.0 fails and 0.99 passes,
  // while on a retry 0.9 fails and 0.1 succeeds.
  rolls.queue = {0.0};  // the ECU fails
  flip(panel->master_power_switch);
  EXPECT_EQ(panel->get_status_text(), "STAGE 1 INITIALIZING...");
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::POWER_GREEN);
  EXPECT_EQ(row_status(Stage::BASE_SYSTEMS), "RUNNING");

  // The counter stays connected, so the same zero is checked again once the propulsion stage is
  // waiting.
  int skips = 0;
  panel->stage_skip_requested.connect([&](Stage) { ++skips; });
  press(panel->skip_button);  // never during the base systems
  EXPECT_EQ(skips, 0);

  run(3.0);
  EXPECT_EQ(panel->get_status_text(), "ECU FAULT - CHECK BACKUPS");
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::FAULT_RED);
  EXPECT_EQ(row_status(Stage::BASE_SYSTEMS), "FAULT");
  EXPECT_GT(panel->progress_bar->get_value(), 5.0);
  EXPECT_TRUE(offered(panel->backup_button));
  EXPECT_TRUE(offered(panel->retry_button));
  EXPECT_EQ(panel->backup_button->get_state(), PushButtonControl::WARNING);  // blinks for attention

  rolls.queue = {0.5};  // the backup holds
  press(panel->backup_button);
  EXPECT_EQ(panel->get_status_text(), "BACKUP ECU ONLINE");
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::AMBER);
  // The text changes within the press, but the buttons are checked only after the panel has had a
  // frame to notice that the fault is gone.
  tree.step(FRAME);
  EXPECT_FALSE(offered(panel->backup_button));
  EXPECT_FALSE(offered(panel->retry_button));

  run_stage();
  EXPECT_EQ(row_status(Stage::BASE_SYSTEMS), "READY");
  EXPECT_EQ(panel->get_row_fill(Stage::BASE_SYSTEMS), InitializationPanel::DONE_GREEN);
  EXPECT_EQ(panel->row(Stage::BASE_SYSTEMS).progress->get_value(), 100.0);
  ASSERT_TRUE(offered(panel->next_stage_button));
  press(panel->skip_button);  // the propulsion waits next: not skippable
  EXPECT_EQ(skips, 0);

  // Rolls are used in start order, one for each system, so the 0.0 in third place hits the main
  // engine. Assigning the queue also drops whatever was left in it.
  rolls.queue = {0.99, 0.99, 0.0};  // fuel, turbopump pass; the main engine fails
  press(panel->next_stage_button);
  EXPECT_EQ(panel->get_status_text(), "STAGE 2 INITIALIZING...");
  tree.step(FRAME);
  EXPECT_FALSE(offered(panel->next_stage_button));
  run(8.0);
  EXPECT_EQ(panel->get_status_text(), "MAIN ENG FAULT - CHECK BACKUPS");
  EXPECT_FALSE(offered(panel->backup_button));  // no backup main engine
  ASSERT_TRUE(offered(panel->retry_button));
  rolls.queue = {0.9};
  press(panel->retry_button);
  EXPECT_EQ(panel->get_status_text(), "RETRY MAIN ENG FAILED - CHECK BACKUPS");
  rolls.queue = {0.1};
  press(panel->retry_button);
  EXPECT_EQ(panel->get_status_text(), "RETRY MAIN ENG ONLINE");
  EXPECT_FALSE(init->is_system_failed(game::ShipSystemsData::SystemType::MAIN_ENGINE));

  run_stage();
  std::vector<Stage> skipped;
  panel->stage_skip_requested.connect([&](Stage s) { skipped.push_back(s); });
  press(panel->skip_button);  // weapons waits: skipped at once
  EXPECT_EQ(skipped, std::vector<Stage>{Stage::WEAPONS});
  EXPECT_EQ(row_status(Stage::WEAPONS), "READY");
  // Base systems, propulsion and weapons are behind us, which leaves two stages. The frame before
  // the press gives the panel time to offer NEXT STAGE after the skip.
  for (int stage = 3; stage < 5; ++stage) {
    tree.step(FRAME);
    press(panel->next_stage_button);
    run_stage();
  }
  // The ECU runs on its backup and the main engine came up on a retry, so neither is reported as a
  // fault at the end.
  EXPECT_EQ(panel->get_status_text(), "ALL SYSTEMS READY - CLEAR TO UNDOCK");
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::READY_GREEN);
  EXPECT_EQ(panel->progress_bar->get_value(), 100.0);
  EXPECT_FALSE(panel->undock_switch->disabled);

  flip(panel->undock_switch);
  EXPECT_EQ(view_->undock_requests, 1);
  EXPECT_TRUE(ship->is_undocking());
  EXPECT_TRUE(panel->visible);  // the ship spins up at the dock first
  run(2.1);
  EXPECT_FALSE(ship->is_docked);
  EXPECT_FALSE(panel->visible);
}

TEST_F(ChecklistTest, AGateFaultIsNamedAndARefusedUndockSpringsBack) {
  rolls.queue = {0.99, 0.0};  // the MCU fails, and has no backup on a warbird
  flip(panel->master_power_switch);
  // A fault does not hold up the sequence. Power starts the first stage, so five stages need four
  // presses, and there is nothing to press after the fifth.
  for (int stage = 0; stage < 5; ++stage) {
    run_stage();
    if (stage < 4) press(panel->next_stage_button);
  }
  EXPECT_EQ(panel->get_status_text(), "INIT COMPLETE - MCU FAULT");
  EXPECT_EQ(panel->get_status_color(), InitializationPanel::FAULT_RED);
  flip(panel->undock_switch);
  // The request does reach the ship's view; the refusal shows in the ship staying docked and the
  // switch returning to off.
  EXPECT_EQ(view_->undock_requests, 1);
  EXPECT_TRUE(ship->is_docked);
  EXPECT_EQ(panel->get_status_text(), "UNDOCK REFUSED");
  EXPECT_FALSE(panel->undock_switch->get_on());
  EXPECT_TRUE(panel->visible);

  // Power off: rows and status back to standby, UNDOCK stays live.
  panel->master_power_switch->press_handle();
  EXPECT_EQ(panel->get_status_text(), InitializationPanel::STANDBY_TEXT);
  EXPECT_EQ(panel->progress_bar->get_value(), 0.0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row_status(Stage(i)), "STANDBY");
    EXPECT_EQ(panel->get_row_fill(Stage(i)), InitializationPanel::RUNNING_BLUE);
  }
  EXPECT_FALSE(panel->undock_switch->disabled);
  EXPECT_EQ(init->current_state(), game::ShipInitializationSystem::DOCKED);

  // Power on again: the first row runs blue again.
  panel->master_power_switch->press_handle();
  tree.step(FRAME);
  EXPECT_EQ(row_status(Stage::BASE_SYSTEMS), "RUNNING");
  EXPECT_EQ(panel->get_row_fill(Stage::BASE_SYSTEMS), InitializationPanel::RUNNING_BLUE);
}

TEST_F(ChecklistTest, AutoStartRunsEveryStageAndBindingTwiceConnectsOnce) {
  auto cadet = game::ShipSystemsData::get_cadet_systems();
  init->initialize(ship, cadet);
  panel->set_ship_systems(cadet);
  panel->set_init_system(init);  // already listening: nothing twice
  EXPECT_TRUE(panel->auto_start_button->visible);
  // Counted from outside the panel: one press has to give one request, and the five stages one
  // start each.
  int started = 0, requested = 0;
  init->stage_started.connect([&](Stage) { ++started; });
  panel->auto_start_requested.connect([&] { ++requested; });
  press(panel->auto_start_button);
  EXPECT_EQ(requested, 1);
  // No NEXT STAGE is pressed here. The extra second leaves room for the frames spent between
  // stages.
  run(cadet->get_total_init_time() + 1.0);
  EXPECT_EQ(started, 5);
  EXPECT_EQ(panel->get_status_text(), "ALL SYSTEMS READY - CLEAR TO UNDOCK");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row_status(Stage(i)), "READY");
}

TEST_F(ConsoleTest, ChecklistWithoutAStartUpSystemOnlyChangesItsOwnTexts) {
  // Added straight to the tree and never given a start-up system, so the presses below must leave
  // the fixture's init in DOCKED.
  auto* panel = tree.get_root()->add_child(std::make_unique<InitializationPanel>());
  panel->master_power_switch->press_guard();
  panel->master_power_switch->press_handle();
  EXPECT_EQ(panel->get_status_text(), "POWER ON - INITIALIZING...");
  panel->skip_button->pointer_down();
  panel->next_stage_button->pointer_down();
  EXPECT_EQ(init->current_state(), game::ShipInitializationSystem::DOCKED);
}
