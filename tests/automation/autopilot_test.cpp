// The mode autopilot flying real ships: every mode reaches its target from
// headings on either side of north, avoidance bends the path, lost targets
// end the mode, and the signals come in their documented order.
#include <cmath>

#include <nlohmann/json.hpp>

#include "tests/automation/automation_fixture.h"

using automation_test::AutomationTest;
using automation_test::distance;
using game::AutopilotSystem;
using game::BaseShip;
using Mode = game::AutopilotSystem::AutopilotMode;

namespace {

constexpr float PI = 3.14159265f;

// Collects the autopilot's signals as text in one list, so a test can compare their order across
// different signals. The handlers capture this object, so it must outlive any signal the autopilot
// still sends.
struct Recorder {
  std::vector<std::string> events;
  void attach(AutopilotSystem* ap) {
    ap->mode_changed.connect([this](Mode m) { events.push_back(std::string("mode ") + AutopilotSystem::mode_name(m)); });
    ap->status_updated.connect([this](const std::string& s) { events.push_back("status " + s); });
    ap->destination_reached.connect([this] { events.push_back("reached"); });
    ap->target_lost.connect([this] { events.push_back("lost"); });
  }
};

}  // namespace

TEST_F(AutomationTest, WaypointIsReachedFromHeadingsOnBothSidesOfNorth) {
  // Targets in every quadrant; start headings just east and just west of north.
  const glm::vec3 targets[] = {{600, 0, -800}, {-700, 0, -500}, {-500, 0, 700}, {800, 0, 300}, {0, 0, 900}};
  // The second heading is just under a full turn. Steering that compared raw angles without
  // wrapping would see almost 2 * PI between it and a heading just east of north, and turn the
  // long way round.
  for (float start : {0.3f, 2 * PI - 0.3f}) {
    for (const glm::vec3& t : targets) {
      SCOPED_TRACE(testing::Message() << "heading " << start << " to " << t.x << "," << t.z);
      BaseShip* s = ship({0, 0, 0}, start);
      AutopilotSystem* ap = autopilot(s);
      ap->set_waypoint(t);
      ap->set_mode(Mode::WAYPOINT);
      // Arrival switches the mode to OFF by itself, so OFF within 40 s means the ship got there;
      // the distance check below confirms that it did not give up on the way.
      EXPECT_TRUE(run_until([&] { return ap->get_current_mode() == Mode::OFF; }, 40.0));
      EXPECT_EQ(ap->get_status_text(), "OFFLINE");
      EXPECT_LT(distance(s, t), 80.0f);
      EXPECT_FALSE(ap->has_waypoint());
      // Steering handed the controls back.
      EXPECT_EQ(s->input_thrust, 0.0f);
      EXPECT_EQ(s->input_rotation, 0.0f);
      // The deletion is only queued, so a frame has to run to carry it out before the next ship
      // starts from the same place.
      s->queue_free();
      frames(1);
    }
  }
}

TEST_F(AutomationTest, EveryOtherModeConvergesOnItsTarget) {
  // PATROL visits its points in turn.
  {
    BaseShip* s = ship({0, 0, 0}, 2 * PI - 0.5f);
    AutopilotSystem* ap = autopilot(s);
    ap->set_mode(Mode::PATROL);
    // Held as a copy, so the checks below work on the points as they were when the mode started.
    const auto points = ap->settings()["patrol_waypoints"];
    ASSERT_GE(points.size(), 4u);
    ASSERT_LE(points.size(), 8u);
    for (const auto& p : points) {
      float d = std::hypot(p["x"].get<float>(), p["z"].get<float>());
      EXPECT_GE(d, 250.0f - 1e-3f);
      EXPECT_LE(d, 500.0f + 1e-3f);
      EXPECT_FLOAT_EQ(p["y"].get<float>(), 0.0f);
    }
    // rfind with position 0 tests only the beginning of the text, since the total after the slash
    // varies from 4 to 8. Reaching the third waypoint means that two have been passed.
    EXPECT_TRUE(run_until([&] { return ap->get_status_text().rfind("PATROL: Waypoint 3/", 0) == 0; }, 60.0));
    s->queue_free();
  }
  // HOLD_POSITION comes back to its hold point after a shove.
  {
    BaseShip* s = ship({1000, 0, 1000}, 0.4f);
    AutopilotSystem* ap = autopilot(s);
    ap->set_mode(Mode::HOLD_POSITION);
    // At 60 units a second the shove carries the ship off its point. The distance check two
    // seconds later makes sure it really left, or the return would prove nothing.
    s->physics->velocity = {60, 0, 0};
    frames(120);
    EXPECT_GT(distance(s, {1000, 0, 1000}), 10.0f);
    EXPECT_TRUE(run_until([&] { return ap->get_status_text() == "HOLDING: Stable"; }, 60.0));
    s->queue_free();
  }
  // ROUTE flies its points in order; without looping it completes.
  {
    BaseShip* s = ship({-1000, 0, -1000}, 0.2f);
    AutopilotSystem* ap = autopilot(s);
    Recorder rec;
    rec.attach(ap);
    ap->add_route_waypoint({-1000, 0, -1600});
    ap->add_route_waypoint({-400, 0, -1600});
    ap->set_route_loop(false);
    ap->set_mode(Mode::ROUTE);
    EXPECT_TRUE(run_until([&] { return ap->get_current_mode() == Mode::OFF; }, 60.0));
    // The recorded list is searched because this status is gone by the time the route has ended.
    EXPECT_NE(std::find(rec.events.begin(), rec.events.end(), "status ROUTE: Waypoint 2/2"), rec.events.end());
    auto done = std::find(rec.events.begin(), rec.events.end(), "reached");
    ASSERT_NE(done, rec.events.end());
    // The first "reached" must be followed directly by the completion, so passing the first of the
    // two points must not send that signal.
    EXPECT_EQ(*(done + 1), "status ROUTE: Complete");
    EXPECT_LT(distance(s, {-400, 0, -1600}), 80.0f);
    s->queue_free();
  }
  // EXPLORER visits the planet and the station, nearest first.
  {
    body("planets", {2500, 0, 2300}, "Verdant");  // no radius: explored within 200
    body("stations", {2800, 0, 2900}, "Station A");
    BaseShip* s = ship({2500, 0, 2900}, 0.1f);
    AutopilotSystem* ap = autopilot(s);
    // From the start the station is 300 away and the planet 600, so both lie within the scan range
    // of 1000.
    ap->update_settings({{"explorer_scan_range", 1000.0}});
    ap->set_mode(Mode::EXPLORER);
    EXPECT_TRUE(run_until([&] { return ap->get_explored_count() == 2; }, 80.0));
    EXPECT_EQ(ap->get_explored_locations(), (std::vector<std::string>{"Station A", "Verdant"}));
  }
}

TEST_F(AutomationTest, FollowAndOrbitTrackAMovingTargetThenLoseIt) {
  for (Mode mode : {Mode::FOLLOW, Mode::ORBIT}) {
    SCOPED_TRACE(AutopilotSystem::mode_name(mode));
    // The leader has no autopilot; the test moves it by hand. It is created anew for each mode
    // because the end of the loop body frees it.
    BaseShip* leader = ship({0, 0, 0}, PI / 2, 2, false, "Leader");
    BaseShip* s = ship({-600, 0, 400}, 2 * PI - 0.2f);
    AutopilotSystem* ap = autopilot(s);
    ap->set_target(leader);
    // Both settings are passed for both modes, which keeps the loop body the same; the limits
    // further down differ by mode.
    ap->set_mode(mode, {{"orbit_radius", 250.0}, {"follow_distance", 120.0}});
    // The target cruises east at 60 units a second.
    float lo = 1e9f, hi = 0.0f;
    for (int i = 0; i < 60 * 40; ++i) {
      // Written again before each step, so the leader's own physics cannot build up a change of
      // speed over the 40 s.
      leader->physics->velocity = {60, 0, 0};
      frames(1);
      // The first 25 s are left for closing in from over 700 units away. Only the last 15 s count
      // towards the nearest and furthest distance.
      if (i > 60 * 25) {
        float d = glm::length(s->get_global_position() - leader->get_global_position());
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    }
    if (mode == Mode::FOLLOW) {
      EXPECT_GT(lo, 40.0f);
      EXPECT_LT(hi, 260.0f);
    } else {
      EXPECT_GT(lo, 100.0f);
      EXPECT_LT(hi, 500.0f);
      EXPECT_EQ(ap->get_status_text(), "ORBITING: Leader (r=250m)");
    }
    Recorder rec;
    rec.attach(ap);
    tree.get_root()->remove_child(leader);  // freed at once
    frames(1);
    // Losing the target sends its signal first and then switches off, which writes OFFLINE. TARGET
    // LOST has to be set after that, or the final text would not tell the pilot why the mode
    // ended.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"lost", "mode OFF", "status OFFLINE", "status TARGET LOST"}));
    EXPECT_EQ(ap->get_status_text(), "TARGET LOST");
    EXPECT_FALSE(ap->is_steering_ship());
    s->queue_free();
    frames(1);
  }
}

TEST_F(AutomationTest, AvoidanceBendsThePathAroundAPlanetAndOffTheEdge) {
  body("planets", {0, 0, -1000}, "Giant", 120.0f);  // safe distance 300
  // Flies one ship past the planet and returns its smallest distance to the centre. The straight
  // line to the waypoint passes about 15 units from the centre, so without avoidance the ship goes
  // well inside 150.
  auto closest_pass = [&](bool avoid) {
    BaseShip* s = ship({0, 0, 0}, 0.05f);
    AutopilotSystem* ap = autopilot(s);
    ap->set_obstacle_avoidance(avoid);
    ap->set_waypoint({30, 0, -2000});
    ap->set_mode(Mode::WAYPOINT);
    float closest = 1e9f;
    run_until(
        [&] {
          // Sampled inside the condition because run_until calls it before each step and once more
          // at the end, so the whole path is covered.
          closest = std::min(closest, distance(s, {0, 0, -1000}));
          return ap->get_current_mode() == Mode::OFF;
        },
        60.0);
    s->queue_free();
    frames(1);
    return closest;
  };
  EXPECT_LT(closest_pass(false), 150.0f);
  // The limit is below the safe distance of 300 because avoidance bends the path gradually and may
  // let the ship cut slightly into it.
  EXPECT_GT(closest_pass(true), 250.0f);

  // Along the edge toward a point past it: the push keeps the ship inside.
  auto furthest_x = [&](bool avoid) {
    BaseShip* s = ship({3600, 0, 2000}, 0.0f);
    AutopilotSystem* ap = autopilot(s);
    ap->set_obstacle_avoidance(avoid);
    ap->set_waypoint({4100, 0, 0});
    ap->set_mode(Mode::WAYPOINT);
    float x = 0.0f;
    // Runs a fixed 12 s whatever the mode does, so both flights are measured over the same time.
    for (int i = 0; i < 60 * 12; ++i) {
      frames(1);
      x = std::max(x, s->get_global_position().x);
    }
    s->queue_free();
    frames(1);
    return x;
  };
  const float free_x = furthest_x(false);
  const float kept_x = furthest_x(true);
  EXPECT_GT(free_x, 4000.0f);
  // Compared with the free flight and not with a fixed edge, so the check is that the push gains
  // at least 50 units.
  EXPECT_LT(kept_x, free_x - 50.0f);
}

TEST_F(AutomationTest, ModeChangesFollowTheirRulesAndSignalOrder) {
  BaseShip* s = ship();
  AutopilotSystem* ap = autopilot(s);
  Recorder rec;
  rec.attach(ap);

  ap->set_mode(Mode::PATROL, {{"patrol_radius", 300.0}});
  EXPECT_DOUBLE_EQ(ap->settings()["patrol_radius"].get<double>(), 300.0);
  ap->set_mode(Mode::PATROL, {{"patrol_radius", 900.0}});  // same mode: nothing, not even the params
  EXPECT_DOUBLE_EQ(ap->settings()["patrol_radius"].get<double>(), 300.0);

  // Drops the events of the patrol start, leaving only what the refused change sends.
  rec.events.clear();
  ap->set_mode(Mode::FOLLOW);  // no target: falls back, and says so
  EXPECT_EQ(rec.events, (std::vector<std::string>{"mode OFF", "status NO TARGET"}));
  EXPECT_FALSE(ap->is_active());
  for (auto [mode, reason] : {std::pair{Mode::ORBIT, "NO TARGET"}, std::pair{Mode::WAYPOINT, "NO WAYPOINT SET"},
                              std::pair{Mode::ROUTE, "NO ROUTE DEFINED"}}) {
    // Patrol is started again each time so that the refused mode is asked for from an active one,
    // and OFF is then a real change.
    ap->set_mode(Mode::PATROL);
    ap->set_mode(mode);
    EXPECT_EQ(ap->get_status_text(), reason);
    EXPECT_EQ(ap->get_current_mode(), Mode::OFF);
  }

  // Arrival at a waypoint: reached, arrived, OFF, OFFLINE, in that order.
  ap->set_waypoint(s->get_global_position() + glm::vec3(0, 0, -20));
  // The waypoint is only 20 units away, already within arrival distance, so a single frame is
  // enough to finish.
  ap->set_mode(Mode::WAYPOINT);
  // Cleared after the mode is set, so the list holds the arrival alone and not the start.
  rec.events.clear();
  frames(1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"reached", "status WAYPOINT: Arrived", "mode OFF", "status OFFLINE"}));

  // A looping one-point route keeps announcing its point and never pushes.
  ap->add_route_waypoint(s->get_global_position());
  ap->set_mode(Mode::ROUTE);
  rec.events.clear();
  // The ship already sits on the only point, so each frame arrives, wraps round to the same point
  // and announces it again: three frames, three messages.
  frames(3);
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "status ROUTE: Waypoint 1/1"), 3);
  EXPECT_EQ(s->input_thrust, 0.0f);
  ap->add_route_waypoint({500, 0, 0});
  EXPECT_EQ(ap->get_route_waypoints().size(), 2u);
  // Clearing the route while it is being flown must also end the mode, as there is nothing left to
  // steer to.
  ap->clear_route();
  EXPECT_EQ(ap->get_current_mode(), Mode::OFF);

  auto summary = ap->get_status_summary();
  EXPECT_EQ(summary["mode_name"], "OFF");
  EXPECT_EQ(summary["target"], "NONE");
  // An exact count, so adding or removing a setting means changing this number as well.
  EXPECT_EQ(summary["settings"].size(), 20u);
}

TEST_F(AutomationTest, SettingsAreTypedAndABadOrbitRadiusStaysFinite) {
  BaseShip* s = ship();
  AutopilotSystem* ap = autopilot(s);
  // Each entry shows one rule: text for a number is ignored and keeps 0.5, a 1 for a flag becomes
  // true, a negative distance is raised to 0, a waypoint without z is dropped, and an unknown key
  // is not stored.
  ap->update_settings({{"patrol_speed", "fast"},
                       {"route_loop", 1},
                       {"follow_distance", -50.0},
                       {"orbit_clockwise", false},
                       {"route_waypoints", {{{"x", 1}, {"y", 0}}}},
                       {"no_such_key", 3}});
  const auto& set = ap->settings();
  EXPECT_DOUBLE_EQ(set["patrol_speed"].get<double>(), 0.5);
  EXPECT_EQ(set["route_loop"], true);
  EXPECT_DOUBLE_EQ(set["follow_distance"].get<double>(), 0.0);
  EXPECT_EQ(set["orbit_clockwise"], false);
  EXPECT_TRUE(set["route_waypoints"].empty());
  EXPECT_FALSE(set.contains("no_such_key"));

  BaseShip* centre = ship({300, 0, 0}, 0.0f, 2, false);
  ap->set_target(centre);
  EXPECT_EQ(ap->get_status_text(), "TARGET: " + centre->get_name());
  // A radius of 0 would leave no circle to fly. The status text below shows 200 in its place, and
  // the position must not have turned into NaN or infinity.
  ap->set_mode(Mode::ORBIT, {{"orbit_radius", 0.0}});
  frames(120);
  const glm::vec3 p = s->get_global_position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
  EXPECT_EQ(ap->get_status_text(), "ORBITING: " + centre->get_name() + " (r=200m)");
}

TEST_F(AutomationTest, NearbyListsSortByDistanceAndLeaveOutTheOwnShip) {
  BaseShip* s = ship();
  BaseShip* ally = ship({300, 0, 0}, 0.0f, 1, false, "Ally");
  BaseShip* dead = ship({100, 0, 0}, 0.0f, 2, false, "Wreck");
  // The wreck stays in the expected list, and so does the ally, so neither being alive nor team
  // decides who is a target. Only the ship 5000 away is left out.
  dead->is_alive = false;
  ship({5000, 0, 0}, 0.0f, 2, false, "Distant");
  body("planets", {0, 0, 1500}, "Blue");
  body("stations", {0, 0, 900}, "Dock");
  auto names = [](const std::vector<AutopilotSystem::Nearby>& list) {
    std::vector<std::string> out;
    for (auto& n : list) out.push_back(n.name);
    return out;
  };
  EXPECT_EQ(names(autopilot(s)->get_nearby_targets()), (std::vector<std::string>{"Wreck", "Ally"}));
  // Planets and stations share one list sorted by distance, so the station at 900 comes before the
  // planet at 1500 although planets were added first.
  EXPECT_EQ(names(autopilot(s)->get_nearby_orbitables()), (std::vector<std::string>{"Dock", "Blue"}));
  (void)ally;
}

TEST_F(AutomationTest, AShipFedTheAutopilotsControlsFliesTheSamePath) {
  // What the server does with a pilot's input records: a copy without an
  // autopilot, given only the control fields, ends where the original does.
  BaseShip* flown = ship({0, 0, 0}, 5.5f);
  // Same start, heading and team as the original, since any difference here would grow into a gap
  // between the paths.
  BaseShip* copy = ship({0, 0, 0}, 5.5f, 1, false);
  AutopilotSystem* ap = autopilot(flown);
  ap->add_route_waypoint({400, 0, -300});
  ap->add_route_waypoint({-200, 0, -700});
  ap->set_mode(Mode::ROUTE);
  for (int i = 0; i < 60 * 15; ++i) {
    frames(1);
    // Copied after the step, so the copy flies on these values from the next step. Only thrust and
    // rotation are passed on; position and velocity are left to its own physics, which is what the
    // test compares.
    copy->input_thrust = flown->input_thrust;
    copy->input_rotation = flown->input_rotation;
  }
  // Guards against an empty pass: two ships that never moved would also end in the same place.
  EXPECT_GT(glm::length(flown->get_global_position()), 100.0f);
  EXPECT_LT(glm::length(flown->get_global_position() - copy->get_global_position()), 0.01f);
  EXPECT_NEAR(flown->physics->rotation_angle, copy->physics->rotation_angle, 1e-4f);
}
