/*
 * Checks the ship's flight physics by stepping it and comparing it with a small copy of the same
 * arithmetic or with figures worked out by hand. Rotation sets the heading, thrust spools a
 * throttle that pushes along that heading, and a soft cap then drags high speeds back. The order
 * matters: the sequence test turns before it thrusts in each step. The last test covers the
 * network record and the blending of two records.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "scripts/core/physics/ship_physics.h"

using game::ShipPhysics;

namespace {
constexpr float DT = 1.0f / 60.0f;
constexpr float PI = 3.14159265f;
}  // namespace

TEST(FlightModel, ForwardFollowsTheHeading) {
  ShipPhysics p;
  struct Case {
    float a;
    glm::vec3 fwd;
  };
  // Heading 0 looks along -Z and a positive angle turns toward +X, so forward is (sin a, 0, -cos
  // a).
  for (Case c : {Case{0, {0, 0, -1}}, Case{PI / 2, {1, 0, 0}}, Case{PI, {0, 0, 1}}}) {
    p.rotation_angle = c.a;
    glm::vec3 f = p.get_forward_direction();
    EXPECT_NEAR(glm::length(f - c.fwd), 0.0f, 1e-5f) << c.a;
  }
}

TEST(FlightModel, RotationWrapsIntoZeroToTwoPi) {
  ShipPhysics p;
  for (int i = 0; i < 60; ++i) p.apply_rotation(DT, 1.0f);
  EXPECT_NEAR(p.rotation_angle, 2.5f, 1e-4f);
  p.rotation_angle = 0.1f;
  // At 2.5 rad per second this time turns the ship by 0.3, taking 0.1 to -0.2, which wraps to 2 PI
  // - 0.2.
  p.apply_rotation(0.3f / 2.5f, -1.0f);
  EXPECT_NEAR(p.rotation_angle, 2 * PI - 0.2f, 1e-4f);
  // Large negative turns still land inside the range.
  p.rotation_angle = 0.0f;
  // Turns by -25 rad, nearly four full circles, so adding 2 PI once would not bring the angle back
  // into range.
  p.apply_rotation(10.0f, -1.0f);
  EXPECT_GE(p.rotation_angle, 0.0f);
  EXPECT_LT(p.rotation_angle, 2 * PI);
  // The result is the signed short way from the first angle to the second. Here it crosses zero
  // backwards by 0.2 and does not go almost all the way round.
  EXPECT_NEAR(ShipPhysics::angle_difference(0.1f, 2 * PI - 0.1f), -0.2f, 1e-4f);
  EXPECT_NEAR(ShipPhysics::angle_difference(-3.0f, 3.0f), 6.0f - 2 * PI, 1e-4f);
}

TEST(FlightModel, FullThrustSpoolsAndAcceleratesAlongTheHeading) {
  ShipPhysics p;
  float expected_speed = 0.0f, throttle = 0.0f;
  int thrusting_from = -1;
  for (int i = 1; i <= 60; ++i) {
    p.apply_thrust(DT, 1.0f);
    // The throttle rises before the push is applied, so even the first step adds some speed.
    throttle = std::min(1.0f, throttle + ShipPhysics::SPOOL_RATE * DT);
    expected_speed += throttle * 180.0f * DT;
    if (thrusting_from < 0 && p.is_thrusting()) thrusting_from = i;
  }
  EXPECT_NEAR(p.current_throttle, 0.15f, 1e-4f);
  EXPECT_FLOAT_EQ(p.target_throttle, 1.0f);
  EXPECT_NEAR(p.get_speed(), expected_speed, 1e-2f);
  EXPECT_NEAR(p.velocity.z, -expected_speed, 1e-2f);
  // The throttle reaches 0.1 at step 40, as 40 / 60 * 0.15 = 0.1, and thrusting is reported around
  // that point. The tolerance of one step absorbs float rounding at the limit.
  EXPECT_NEAR(thrusting_from, 41, 1);  // about 0.67 s
  // Released: the throttle falls 0.3 per second and nothing pushes forward.
  float v = p.get_speed();
  p.apply_thrust(1.0f, 0.0f);
  EXPECT_NEAR(p.current_throttle, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.get_speed(), v);
}

TEST(FlightModel, TurnAndThrustSequenceEndsWhereStepsPredict) {
  ShipPhysics p, reference;
  glm::vec3 v(0.0f);
  float a = 0.0f, thr = 0.0f;
  for (int i = 0; i < 120; ++i) {
    // Turns for the first second, then flies straight for the second one on the heading of 2.5
    // rad.
    float rot = i < 60 ? 1.0f : 0.0f;
    p.apply_rotation(DT, rot);
    p.apply_thrust(DT, 1.0f);
    a = ShipPhysics::wrap_angle(a + rot * 2.5f * DT);
    thr = std::min(1.0f, thr + 0.15f * DT);
    v += glm::vec3(std::sin(a), 0, -std::cos(a)) * thr * 180.0f * DT;
  }
  EXPECT_NEAR(p.rotation_angle, 2.5f, 1e-3f);
  EXPECT_NEAR(glm::length(p.velocity - v), 0.0f, 0.05f);
}

TEST(FlightModel, SoftCapDragsBackAndOverspeedRatioCountsFromTheCap) {
  ShipPhysics p;
  p.velocity = {0, 0, -800};
  p.current_throttle = 1.0f;
  p.apply_thrust(DT, 0.5f);  // spooling down, still thrusting
  // At twice the cap one step removes about 0.83 %, after the push.
  float pushed = 800.0f + p.current_throttle * 180.0f * DT;
  // The drag fraction is half the excess over the cap of 400 per second: (800 / 400 - 1) * 0.5 /
  // 60 is about 0.0083. It applies to the speed after the push.
  EXPECT_NEAR(p.get_speed(), pushed * (1.0f - (pushed / 400.0f - 1.0f) * 0.5f * DT), 0.01f);
  EXPECT_NEAR(1.0f - p.get_speed() / pushed, 0.0083f, 0.0002f);
  // Coasting with both throttles at zero keeps any speed.
  ShipPhysics coast;
  coast.velocity = {0, 0, 3000};
  coast.apply_thrust(DT, 0.0f);
  EXPECT_FLOAT_EQ(coast.get_speed(), 3000.0f);
  // Drag never exceeds 30 % per step.
  ShipPhysics fast;
  fast.velocity = {100000, 0, 0};
  fast.current_throttle = 1.0f;
  fast.apply_thrust(1.0f, -1.0f);
  // The brake takes 300 off first. The excess would then ask for a drag far above 1, so the 30 %
  // limit applies and 0.7 of the rest remains.
  EXPECT_NEAR(fast.get_speed(), 0.7f * (100000.0f - 300.0f), 1.0f);

  struct Case {
    float speed, ratio;
  };
  // The ratio is (speed - 400) / 2000 held to 0..1: 800 gives 0.2, 2400 gives 1 and 5000 stays at
  // 1. The active afterburner does not shift the cap.
  for (Case c : {Case{400, 0}, Case{800, 0.2f}, Case{1400, 0.5f}, Case{2400, 1}, Case{5000, 1}, Case{500, 0.05f}}) {
    ShipPhysics s;
    s.velocity = {c.speed, 0, 0};
    s.is_afterburner_active = true;
    EXPECT_NEAR(s.get_overspeed_ratio(), c.ratio, 1e-5f) << c.speed;
  }
  ShipPhysics pushed_ship;
  // An external push adds to the velocity directly, with no throttle or time step involved.
  pushed_ship.apply_external_force({500, 0, 0});
  EXPECT_FLOAT_EQ(pushed_ship.get_speed(), 500.0f);
  EXPECT_NEAR(pushed_ship.get_overspeed_ratio(), 0.05f, 1e-6f);
}

TEST(FlightModel, BrakingNeverReverses) {
  ShipPhysics p;
  p.velocity = {0.05f, 0, 0};
  p.current_throttle = 1.0f;
  p.apply_thrust(DT, -1.0f);
  // At such a tiny speed the brake leaves the velocity alone, since a full braking step would
  // carry it past zero.
  EXPECT_FLOAT_EQ(p.velocity.x, 0.05f);
  p.velocity = {30, 0, 40};
  // The starting speed is 50, from the sides 30 and 40. Ten seconds of braking is far more than
  // needed, so the ship must come to rest and stay there.
  for (int i = 0; i < 600; ++i) p.apply_thrust(DT, -1.0f);
  EXPECT_FLOAT_EQ(p.get_speed(), 0.0f);
}

TEST(FlightModel, VerticalPushFlipsAtOnceWithTheSpooledMagnitude) {
  ShipPhysics p;
  for (int i = 0; i < 60; ++i) p.apply_thrust(DT, 0.0f, 1.0f);
  float vt = p.vertical_throttle;
  EXPECT_NEAR(vt, 0.15f, 1e-4f);
  float vy = p.velocity.y;
  p.apply_thrust(DT, 0.0f, -1.0f);
  float expected_vt = vt + 0.15f * DT;  // the magnitude still rises toward 1
  // Only the magnitude spools, while the sign follows the command at once. Vertical thrust is half
  // as strong as forward thrust, hence the 0.5.
  EXPECT_NEAR(p.velocity.y, vy - expected_vt * 180.0f * 0.5f * DT, 1e-4f);
}

TEST(FlightModel, SpeedModifierScalesThrustAndCap) {
  ShipPhysics p;
  p.speed_modifier = 0.5f;
  p.current_throttle = 1.0f;
  p.apply_thrust(1.0f, 1.0f);
  // 180 * 0.5 over one second gives 90, still under the cap even when that is halved to 200, so
  // drag plays no part.
  EXPECT_NEAR(p.get_speed(), 90.0f, 1e-3f);
}

TEST(FlightModel, NetworkRecordRoundTripsAndLerps) {
  ShipPhysics p;
  p.velocity = {1, 2, 3};
  p.rotation_angle = 1.5f;
  p.is_afterburner_active = true;
  p.current_throttle = 0.4f;
  auto rec = p.serialize();
  // The throttle is a float widened to double, which is why 0.4 appears with its rounding tail.
  EXPECT_EQ(rec.dump(), R"({"vx":1.0,"vy":2.0,"vz":3.0,"rot":1.5,"ab":true,"thr":0.4000000059604645})");
  ShipPhysics q;
  q.deserialize(rec);
  EXPECT_EQ(q.velocity, p.velocity);
  EXPECT_FLOAT_EQ(q.rotation_angle, 1.5f);
  EXPECT_TRUE(q.is_afterburner_active);
  q.deserialize(vz::Variant::object());
  EXPECT_EQ(q.velocity, glm::vec3(0));
  EXPECT_FLOAT_EQ(q.rotation_angle, 0);
  EXPECT_FALSE(q.is_afterburner_active);
  EXPECT_FLOAT_EQ(q.current_throttle, 0);
  // A heading from the wire is wrapped like every other heading.
  q.deserialize({{"rot", -0.5}});
  EXPECT_NEAR(q.rotation_angle, 2 * PI - 0.5f, 1e-5f);
  q.deserialize({{"rot", "bad"}, {"vx", nullptr}});
  // A heading of the wrong type falls back to 0, just as a missing one does.
  EXPECT_FLOAT_EQ(q.rotation_angle, 0);

  auto mid = ShipPhysics::lerp_state({{"vx", 0}, {"rot", 6.0}, {"thr", 0}}, {{"vx", 10}, {"rot", 0.2}, {"ab", true}},
                                     0.5f);
  EXPECT_FLOAT_EQ(mid["vx"].get<float>(), 5.0f);
  float rot = mid["rot"].get<float>();  // the short way across zero
  // The short arc from 6.0 to 0.2 is about 0.48 long and runs through 2 PI, so the middle lies
  // near 6.24. A plain average would give 3.1, on the far side of the circle.
  EXPECT_TRUE(rot > 6.0f || rot < 0.2f) << rot;
  EXPECT_NEAR(ShipPhysics::angle_difference(6.0f, rot), ShipPhysics::angle_difference(rot, 0.2f), 1e-4f);
  // Only the second record carries the flag, and halfway between the two it already reads true.
  EXPECT_TRUE(mid["ab"].get<bool>());
}
