/*
 * Damages, repairs and overspeeds a StructuralSystem and checks its integrity, severity, safe
 * speed, log and signals. The hull starts as four segments of 100, so the total is 400 and one
 * percent is 4 points. The fixture writes each of five signals as a line of text into a single
 * list; comparing that list shows the order of the signals and also that no others came. Tests
 * clear the list when only later signals matter.
 */
#include <gtest/gtest.h>

#include <limits>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "scripts/core/systems/structural_system.h"
#include "tests/systems/systems_fixture.h"

using game::StructuralSystem;

namespace {

class StructuralTest : public systems_test::SystemsTest {
 protected:
  // The signals are connected after initialize, so nothing sent while setting up reaches events.
  // Values are cut to whole numbers: 92.5 would be listed as 92.
  StructuralTest() {
    hull = add_system<StructuralSystem>();
    hull->initialize(ship, {100, 100, 100, 100});
    hull->segment_damaged.connect([this](StructuralSystem::HullSegment s, float v) {
      events.push_back("segment " + std::to_string(s) + " " + std::to_string(static_cast<int>(v)));
    });
    hull->integrity_changed.connect([this](float c, float m) {
      events.push_back("integrity " + std::to_string(static_cast<int>(c)) + "/" + std::to_string(static_cast<int>(m)));
    });
    hull->structural_warning.connect([this](StructuralSystem::AlertSeverity s) {
      events.push_back("warning " + std::to_string(s));
    });
    hull->max_safe_speed_changed.connect(
        [this](float v) { events.push_back("speed " + std::to_string(static_cast<int>(v))); });
    hull->structural_failure.connect([this] { events.push_back("failure"); });
  }
  StructuralSystem* hull;
  std::vector<std::string> events;
};

TEST_F(StructuralTest, SoundHull) {
  auto s = hull->get_status_summary();
  EXPECT_FLOAT_EQ(s["total_integrity"].get<float>(), 400.0f);
  EXPECT_FLOAT_EQ(s["percent"].get<float>(), 100.0f);
  EXPECT_EQ(s["severity_name"], "NOMINAL");
  EXPECT_FLOAT_EQ(s["max_safe_speed"].get<float>(), 400.0f);
  EXPECT_FLOAT_EQ(s["aft"].get<float>(), 100.0f);

  // This hull has neither a ship nor a tree, so initialize has to accept a null ship.
  StructuralSystem lone;
  lone.initialize(nullptr, {50, 50, 50});  // fewer than four values: every segment stays 100
  EXPECT_FLOAT_EQ(lone.get_current_integrity(), 400.0f);
  lone.initialize(nullptr, {50, -1, 50, 50});  // a broken list is refused
  EXPECT_FLOAT_EQ(lone.get_max_integrity(), 400.0f);
}

// 30 off PORT leaves 70 there and 370 of 400 in all, which is 92.5 percent. The exact list also
// shows that a loss this small sends no warning and no speed change.
TEST_F(StructuralTest, HitOnOneSegment) {
  hull->take_damage(30, "bullet", StructuralSystem::PORT);
  EXPECT_EQ(events, (std::vector<std::string>{"segment 1 70", "integrity 370/400"}));
  ASSERT_EQ(hull->get_damage_log().size(), 1u);
  EXPECT_FLOAT_EQ(hull->get_damage_log()[0].amount, 30.0f);
  EXPECT_EQ(hull->get_damage_log()[0].segment, "PORT");
  EXPECT_FLOAT_EQ(hull->get_integrity_percent(), 92.5f);

  // Beyond a segment's integrity: it stays at 0, still logged and reported.
  hull->take_damage(500, "ram", StructuralSystem::PORT);
  events.clear();
  // PORT is already at 0, so the total does not move: the segment signal still comes, the
  // integrity signal does not.
  hull->take_damage(10, "ram", StructuralSystem::PORT);
  EXPECT_EQ(events, std::vector<std::string>{"segment 1 0"});
  EXPECT_EQ(hull->get_damage_log().size(), 3u);

  // Negative, non-finite and out-of-range hits change nothing.
  events.clear();
  hull->take_damage(-50, "heal?", StructuralSystem::AFT);
  hull->take_damage(std::numeric_limits<float>::quiet_NaN(), "nan", StructuralSystem::AFT);
  hull->take_damage(10, "nowhere", StructuralSystem::HullSegment(7));
  hull->take_structural_damage(-40, "heal?");
  EXPECT_FLOAT_EQ(hull->get_segment_percent(StructuralSystem::AFT), 100.0f);
  // The 100 points missing are those PORT lost above; the four refused hits took nothing.
  EXPECT_FLOAT_EQ(hull->get_current_integrity(), 300.0f);
}

TEST_F(StructuralTest, SeverityAndSafeSpeedLadders) {
  struct Case {
    float total;
    StructuralSystem::AlertSeverity severity;
    float safe_speed;
  };
  // The two ladders treat their edges differently. At exactly 300, or 75 percent, the severity is
  // already CAUTION but the safe speed is still the full 400; one point lower it drops to 320. In
  // the same way 200 is WARNING at 320, and 100 is CRITICAL at 200. The last case repairs the hull
  // from 40 to 399 and expects both ladders to climb back.
  const Case cases[] = {
      {300, StructuralSystem::CAUTION, 400}, {299, StructuralSystem::CAUTION, 320},
      {200, StructuralSystem::WARNING, 320}, {100, StructuralSystem::CRITICAL, 200},
      {40, StructuralSystem::FAILURE, 100},  {399, StructuralSystem::NONE, 400},
  };
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    float now = hull->get_current_integrity();
    // Each case starts from the total the case before it left, so the order of the table matters:
    // the first takes 100, the second only 1.
    if (c.total < now) hull->take_structural_damage(now - c.total, "test");
    else hull->repair_all(c.total - now);
    EXPECT_NEAR(hull->get_current_integrity(), c.total, 1e-3);
    EXPECT_EQ(hull->get_severity(), c.severity);
    EXPECT_FLOAT_EQ(hull->get_max_safe_speed(), c.safe_speed);
    // Summed over all cases because events is cleared after each one. The failure signal must come
    // once in the whole sequence.
    failures += static_cast<int>(std::count(events.begin(), events.end(), "failure"));
    events.clear();
  }
  EXPECT_EQ(failures, 1);
}

TEST_F(StructuralTest, SpreadDamageAndLogLimit) {
  // 40 spread over four segments takes 10 from each, yet it makes a single log entry, under ALL
  // and with the full amount, and no segment signals.
  hull->take_structural_damage(40, "blast");
  for (auto seg : {StructuralSystem::FORWARD, StructuralSystem::PORT, StructuralSystem::STARBOARD, StructuralSystem::AFT})
    EXPECT_FLOAT_EQ(hull->get_segment_data(seg).integrity, 90.0f);
  EXPECT_EQ(hull->get_damage_log().back().segment, "ALL");
  EXPECT_FLOAT_EQ(hull->get_damage_log().back().amount, 40.0f);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("segment", 0) == 0; }), 0);
  // With the blast this makes 21 entries. The log holds 20, so the oldest one, the blast, drops
  // out and "hit 0" moves to the front.
  for (int i = 0; i < 20; ++i) hull->take_damage(0.5f, "hit " + std::to_string(i));
  ASSERT_EQ(hull->get_damage_log().size(), 20u);
  EXPECT_EQ(hull->get_damage_log().front().source, "hit 0");
}

TEST_F(StructuralTest, OverrideStressesTheHull) {
  // Off: no stress whatever the speed.
  hull->process_speed_damage(500, 1);
  EXPECT_FLOAT_EQ(hull->get_current_integrity(), 400.0f);
  EXPECT_FALSE(hull->is_speed_safe(401));
  hull->set_speed_override(true);
  EXPECT_TRUE(hull->is_speed_safe(10000));
  // 500 is a quarter above the safe 400, and half of that quarter per second gives 0.125. At 800
  // the excess is the whole safe speed, so the 2 s run below costs 0.5 * 1 * 2 = 1.
  hull->process_speed_damage(500, 1);
  EXPECT_NEAR(hull->get_current_integrity(), 400.0f - 0.125f, 1e-4);
  EXPECT_EQ(hull->get_damage_log().back().source, "SPEED_STRESS");

  // Every frame the hull reads its ship's speed while the override is on.
  ship->speed = 800;
  run(2.0);
  EXPECT_NEAR(hull->get_current_integrity(), 400.0f - 0.125f - 1.0f, 1e-3);
  ship->speed = 300;
  run(1.0);
  EXPECT_NEAR(hull->get_current_integrity(), 400.0f - 1.125f, 1e-3);

  // A safe speed of zero gives no stress (and no division by zero).
  hull->set_base_max_speed(0);
  EXPECT_EQ(events.back(), "speed 0");
  ship->speed = 50;
  run(1.0);
  EXPECT_NEAR(hull->get_current_integrity(), 400.0f - 1.125f, 1e-3);
  hull->set_base_max_speed(-5);
  EXPECT_FLOAT_EQ(hull->base_max_speed, 0.0f);
}

TEST_F(StructuralTest, SegmentFromAngle) {
  const float deg = glm::pi<float>() / 180.0f;
  struct Case {
    float angle;
    StructuralSystem::HullSegment segment;
  };
  // A segment includes its lower edge and not its upper one: -45 degrees is FORWARD, 45 is already
  // STARBOARD. Angles are not wrapped first: 300 and -300 degrees both give AFT, although they
  // point the same way as -60 and 60.
  const Case cases[] = {{0, StructuralSystem::FORWARD},           {glm::pi<float>() / 4, StructuralSystem::STARBOARD},
                        {-glm::pi<float>() / 4, StructuralSystem::FORWARD}, {-90 * deg, StructuralSystem::PORT},
                        {glm::pi<float>(), StructuralSystem::AFT},  {300 * deg, StructuralSystem::AFT},
                        {-300 * deg, StructuralSystem::AFT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(StructuralSystem::segment_from_angle(c.angle), c.segment);
  }
}

}  // namespace
