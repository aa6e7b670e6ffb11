/*
 * Checks the alert system through the signals it sends and the state it reports. The fixture turns
 * six signals into strings in one list, so a test compares which signals came and also their
 * order. Tests clear the list before the step they look at, and reach time limits and countdowns
 * by stepping the tree in fixed amounts of game time.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scripts/core/systems/alert_system.h"
#include "tests/systems/systems_fixture.h"

using game::AlertSystem;

namespace {

class AlertTest : public systems_test::SystemsTest {
 protected:
  AlertTest() {
    alerts = add_system<AlertSystem>();
    alerts->initialize(ship);
    alerts->alert_triggered.connect([this](AlertSystem::AlertRef a) { events.push_back("triggered " + a->id); });
    alerts->alert_updated.connect([this](AlertSystem::AlertRef a) { events.push_back("updated " + a->id); });
    alerts->alert_dismissed.connect([this](const std::string& id) { events.push_back("dismissed " + id); });
    alerts->override_activated.connect([this](const std::string& id) { events.push_back("override " + id); });
    alerts->override_failed.connect(
        [this](const std::string& id, const std::string& why) { events.push_back("override_failed " + id + " " + why); });
    // Severity is recorded as its number; in the expectations below 0 is nominal, 2 a warning and
    // 3 critical.
    alerts->severity_changed.connect(
        [this](AlertSystem::AlertSeverity s) { events.push_back("severity " + std::to_string(s)); });
  }
  AlertSystem* alerts;
  std::vector<std::string> events;
};

TEST_F(AlertTest, IdsCountEveryRaise) {
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::ENGINE_OVERHEAT, "hot"), "ENGINE_OVERHEAT_1");
  // This raise only updates the first alert and returns its id, yet it uses up number 2, so the
  // next new alert ends in 3.
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::ENGINE_OVERHEAT, "hotter", AlertSystem::CRITICAL), "ENGINE_OVERHEAT_1");
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::SPEED_WARNING, "fast"), "SPEED_WARNING_3");
  // The alert's own signal comes before the severity change it causes. The last raise is a warning
  // while the highest is already 3, so no severity signal follows it.
  EXPECT_EQ(events, (std::vector<std::string>{"triggered ENGINE_OVERHEAT_1", "severity 2", "updated ENGINE_OVERHEAT_1",
                                              "severity 3", "triggered SPEED_WARNING_3"}));
  EXPECT_EQ(alerts->get_alert("ENGINE_OVERHEAT_1")->message, "hotter");
  EXPECT_EQ(alerts->get_alert_history().size(), 2u);  // updates add nothing
  EXPECT_EQ(alerts->get_active_alerts().front()->id, "ENGINE_OVERHEAT_1");  // highest first
  // A type out of range gives an empty id and adds no alert, so the count stays at 2.
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::AlertType(15), "bad"), "");
  EXPECT_EQ(alerts->get_alert_count(), 2);
}

TEST_F(AlertTest, OverrideBySeverityAndDismiss) {
  const std::string warn = alerts->trigger_alert(AlertSystem::ENERGY_LOW, "low", AlertSystem::WARNING);
  const std::string crit = alerts->trigger_alert(AlertSystem::HOSTILE_LOCKED, "locked", AlertSystem::CRITICAL);
  events.clear();
  EXPECT_TRUE(alerts->override_alert(crit));
  // An overridden alert no longer counts towards the highest severity, so the level falls from 3
  // to the warning's 2.
  EXPECT_EQ(events, (std::vector<std::string>{"override " + crit, "severity 2"}));
  EXPECT_FALSE(alerts->override_alert(crit));  // already overridden
  EXPECT_FALSE(alerts->override_alert("hostile_locked_2"));  // ids match letter for letter
  EXPECT_EQ(alerts->get_overridden_alerts().size(), 1u);
  // Overriding does not remove an alert: its type is still found.
  EXPECT_TRUE(alerts->has_alerts_of_type(AlertSystem::HOSTILE_LOCKED));

  // Raising the overridden type again updates it and it stays overridden.
  events.clear();
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::HOSTILE_LOCKED, "still locked", AlertSystem::FAILURE), crit);
  // Even a raise to FAILURE sends no severity signal while the alert is overridden.
  EXPECT_EQ(events, std::vector<std::string>{"updated " + crit});
  EXPECT_TRUE(alerts->get_alert(crit)->is_overridden);

  alerts->dismiss_alert(crit);
  // The dismissal is the last signal because the alert, being overridden, had no part in the
  // severity.
  EXPECT_EQ(events.back(), "dismissed " + crit);
  EXPECT_EQ(alerts->get_highest_severity(), AlertSystem::WARNING);
  alerts->dismiss_alert("NOPE_1");
  alerts->dismiss_alerts_of_type(AlertSystem::ENERGY_LOW);
  EXPECT_EQ(events.back(), "severity 0");
  EXPECT_FALSE(alerts->has_active_alerts());
  EXPECT_EQ(alerts->get_alert_history().size(), 2u);  // the history keeps them
  (void)warn;
}

TEST_F(AlertTest, OverrideLimitAndCancel) {
  const std::string id =
      alerts->trigger_alert(AlertSystem::COLLISION_IMMINENT, "rock", AlertSystem::CRITICAL, true, 10.0f);
  alerts->override_alert(id);
  events.clear();
  // At 9.5 s nothing has happened; the next step reaches the 10 s limit given above. Half seconds
  // add up exactly in floating point, so the limit falls on that very step.
  run(9.5, 0.5);
  EXPECT_TRUE(events.empty());
  tree.step(0.5);
  // With the override gone the alert counts again, so the severity returns to 3 after the failure
  // is reported.
  EXPECT_EQ(events,
            (std::vector<std::string>{"override_failed " + id + " Override time limit reached", "severity 3"}));
  EXPECT_FALSE(alerts->get_alert(id)->is_overridden);

  alerts->override_alert(id);
  run(3.0, 0.5);
  events.clear();
  alerts->cancel_override(id);
  // Cancelling reports only the severity change, with no failure signal, and sets the timer back
  // from 3 s to 0.
  EXPECT_EQ(events, std::vector<std::string>{"severity 3"});
  EXPECT_FLOAT_EQ(alerts->get_alert(id)->override_timer, 0.0f);

  // Without a limit an override never runs out.
  const std::string open = alerts->trigger_alert(AlertSystem::WARP_CHARGING, "charging", AlertSystem::CAUTION);
  alerts->override_alert(open);
  run(120.0, 1.0);
  EXPECT_TRUE(alerts->get_alert(open)->is_overridden);
}

TEST_F(AlertTest, InformationalAlerts) {
  const std::string info = alerts->trigger_info_alert(AlertSystem::WARP_READY, "warp ready");
  // No severity signal here: an informational alert leaves the level at nominal, and the history
  // does not record it either.
  EXPECT_EQ(events, std::vector<std::string>{"triggered " + info});
  EXPECT_TRUE(alerts->get_alert_history().empty());
  EXPECT_FALSE(alerts->override_alert(info));
  EXPECT_EQ(events.back(), "override_failed " + info + " Alert cannot be overridden");

  // A warning of the same type updates the informational alert, which keeps
  // its countdown and stays not overrideable.
  run(2.0, 0.5);
  EXPECT_EQ(alerts->trigger_alert(AlertSystem::WARP_READY, "now a warning"), info);
  EXPECT_FALSE(alerts->get_alert(info)->is_overrideable);
  // 2.0 + 2.5 = 4.5 s since the first raise, so the alert is still there. Had the update restarted
  // the countdown, it would also outlive the next step.
  run(2.5, 0.5);
  EXPECT_TRUE(alerts->has_active_alerts());
  tree.step(0.5);  // 5 s since it was raised
  EXPECT_FALSE(alerts->has_active_alerts());
  EXPECT_EQ(events[events.size() - 2], "dismissed " + info);
  // The update had made it a warning, so its end brings the severity back to 0.
  EXPECT_EQ(events.back(), "severity 0");
}

TEST_F(AlertTest, HistoryClearAndSummary) {
  auto empty = alerts->get_status_summary();
  EXPECT_EQ(empty["active_count"], 0);
  EXPECT_EQ(empty["severity"], 0);
  EXPECT_EQ(empty["severity_name"], "NOMINAL");
  EXPECT_TRUE(empty["alerts"].empty());

  std::string first;
  // One raise more than the 50 entries the history keeps, so the oldest must drop out.
  for (int i = 0; i < 51; ++i) {
    auto type = AlertSystem::AlertType(i % AlertSystem::TYPE_COUNT);
    std::string id = alerts->trigger_alert(type, "m");
    if (i == 0) first = id;
    alerts->dismiss_alert(id);  // so that every raise is a new alert
  }
  ASSERT_EQ(alerts->get_alert_history().size(), 50u);
  EXPECT_NE(alerts->get_alert_history().front()->id, first);

  alerts->trigger_alert(AlertSystem::ENERGY_CRITICAL, "drained", AlertSystem::CRITICAL);
  auto summary = alerts->get_status_summary();
  EXPECT_EQ(summary["alerts"][0]["type"], "ENERGY_CRITICAL");
  EXPECT_EQ(summary["severity_name"], "CRITICAL");
  events.clear();
  alerts->clear_all_alerts();
  // Clearing sends the severity change alone, with no dismissal for the alert it removes.
  EXPECT_EQ(events, std::vector<std::string>{"severity 0"});
}

}  // namespace
