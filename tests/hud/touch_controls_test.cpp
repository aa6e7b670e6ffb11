// Touch controls fed with synthetic fingers through the engine's tracker:
// zones, dead zones, clamping, modes, button scale, and a ship flown by them.
#include <glm/gtc/constants.hpp>

#include "engine/input/input.h"
#include "engine/input/touch_tracker.h"
#include "engine/ui/touch_screen_button.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/player_data.h"
#include "scripts/ui/touch_controls.h"
#include "tests/hud/hud_fixture.h"

using game::TouchControls;

namespace {

// Synthetic fingers go through the tracker into the tree's input, a stepped frame lets the
// controls react, and the tests compare the signals recorded by the fixture with the values the
// controls return when polled. The window is fixed at 1000 by 600, so the pixel positions in the
// tests depend on it. The touch screen flag has to be set before the controls are made, since
// without it they build nothing. The recorders keep growing across frames, so a test clears them
// before the frame it wants to look at.
class TouchTest : public hud_test::HudFixture {
 public:
  TouchTest() : fingers(tree.input()) {
    tree.os().touchscreen = true;
    tree.os().window_size = {1000.0f, 600.0f};
  }
  // The tree owns the controls and the returned pointer is borrowed. The handlers are connected
  // after add_child, so a signal sent while the node enters the tree is not recorded.
  TouchControls* make_controls(TouchControls::ControlMode mode = TouchControls::VIRTUAL_JOYSTICK) {
    auto t = std::make_unique<TouchControls>();
    TouchControls* c = tree.get_root()->add_child(std::move(t));
    c->control_mode = mode;
    c->thrust_changed.connect(c, [this](float v) { thrust.push_back(v); });
    c->rotation_changed.connect(c, [this](float v) { rotation.push_back(v); });
    c->fire_pressed.connect(c, [this] { ++fires; });
    c->fire_released.connect(c, [this] { ++fire_releases; });
    return c;
  }
  void frame() { step(1.0 / 60.0); }
  void clear() {
    thrust.clear();
    rotation.clear();
  }

  vz::TouchTracker fingers;
  std::vector<float> thrust, rotation;
  int fires = 0, fire_releases = 0;
};

TEST(TouchTracker, FingersTakeTheLowestFreeIndex) {
  vz::SceneTree tree;
  vz::TouchTracker t(tree.input());
  EXPECT_TRUE(t.touch_down(101, {1, 1}));
  EXPECT_TRUE(t.touch_down(202, {2, 2}));
  t.touch_up(101, {1, 1});
  // Releasing 101 freed index 0 while 202 kept index 1, so 303 takes 0 rather than 2.
  EXPECT_TRUE(t.touch_down(303, {3, 3}));
  EXPECT_EQ(t.finger_of(303), 0);
  EXPECT_EQ(t.finger_of(202), 1);
  EXPECT_EQ(t.finger_of(101), -1);
  // 202 and 303 still hold two indices, so MAX_FINGERS - 2 more fill the tracker and the next
  // finger is refused.
  for (int i = 0; i < vz::TouchTracker::MAX_FINGERS - 2; ++i) EXPECT_TRUE(t.touch_down(1000 + i, {0, 0}));
  EXPECT_FALSE(t.touch_down(9999, {0, 0}));
  t.cancel_all();
  EXPECT_EQ(t.fingers_down(), 0);
}

TEST_F(TouchTest, ZonesSplitTheScreen) {
  struct Case {
    float x;
    bool left_stick;
    // At this width the stick zone ends just below x = 400 and the fire zone covers 400 up to, but
    // not including, 750. The cases sit on both sides of each border.
    int fires;
  } cases[] = {{399.0f, true, 0}, {400.0f, false, 1}, {749.0f, false, 1}, {750.0f, false, 0}, {0.0f, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    fires = 0;
    TouchControls* t = make_controls();
    fingers.touch_down(1, {c.x, 300.0f});
    frame();
    EXPECT_EQ(t->stick_shown(true), c.left_stick);
    EXPECT_EQ(fires, c.fires);
    fingers.touch_up(1, {c.x, 300.0f});
    frame();
    EXPECT_EQ(fire_releases, 0);  // a fire tap is not tracked
    // The controls are freed and a frame is run before the next case; otherwise the old node would
    // still react to the next finger and add to the shared fire count.
    t->queue_free();
    frame();
  }
}

TEST_F(TouchTest, LeftStickDeadZoneClampAndKnobTravel) {
  TouchControls* t = make_controls();
  const glm::vec2 at{200.0f, 400.0f};
  struct Case {
    glm::vec2 drag;
    float polled_thrust, polled_rotation;
    float signal_thrust, signal_rotation;
  } cases[] = {
      {{0, -12}, 0.0f, 0.0f, 0.0f, 0.0f},   // inside the dead zone
      {{-8, 9}, 0.0f, 0.0f, 0.0f, 0.0f},    // 12 px diagonally: both parts 0
      {{0, -20}, 0.2f, 0.0f, 0.2f, 0.0f},
      {{0, -150}, 1.0f, 0.0f, 1.0f, 0.0f},  // thrust clamped
      {{0, 80}, 0.0f, 0.0f, 0.0f, 0.0f},    // dragging down gives no reverse
      {{150, 0}, 0.0f, 1.0f, 0.0f, 1.5f},   // the signal is not clamped, the poll is
  };
  // The finger goes down once and then moves between cases without lifting, so each drag is
  // measured from this same point. 100 px is full deflection: 20 px up gives 0.2, and up is
  // negative y but positive thrust.
  fingers.touch_down(7, at);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drag.x << "," << c.drag.y);
    fingers.touch_move(7, at + c.drag);
    clear();
    frame();
    EXPECT_NEAR(t->get_thrust(), c.polled_thrust, 1e-5f);
    EXPECT_NEAR(t->get_rotation_input(), c.polled_rotation, 1e-5f);
    // A signal must arrive even when the value is zero, and back() on an empty vector would be
    // undefined.
    ASSERT_FALSE(thrust.empty());
    EXPECT_NEAR(thrust.back(), c.signal_thrust, 1e-5f);
    EXPECT_NEAR(rotation.back(), c.signal_rotation, 1e-5f);
    // The knob is measured from where the finger landed, not from a fixed place on the screen. It
    // follows the drag up to KNOB_TRAVEL and then stays at that distance.
    float knob = glm::length(t->knob_centre(true) - at);
    EXPECT_NEAR(knob, std::min(glm::length(c.drag), TouchControls::KNOB_TRAVEL), 1e-3f);
  }
  // A second finger in the left zone is ignored while the first holds the stick.
  fingers.touch_down(8, {50.0f, 50.0f});
  fingers.touch_move(8, {50.0f, 0.0f});
  frame();
  // The first finger is still 150 px to the right, so the polled value stays at its clamp of 1.
  EXPECT_NEAR(t->get_rotation_input(), 1.0f, 1e-5f);
  clear();
  // Letting go sends exactly one zero on each signal, so a listener that keeps the last value does
  // not go on thrusting or turning.
  fingers.touch_up(7, at);
  frame();
  EXPECT_FALSE(t->stick_shown(true));
  EXPECT_EQ(thrust, std::vector<float>{0.0f});
  EXPECT_EQ(rotation, std::vector<float>{0.0f});
  EXPECT_EQ(t->get_thrust(), 0.0f);
}

TEST_F(TouchTest, GyroscopeModeSteersByRotationAndShowsTheStickWithoutThrust) {
  tree.input().set_accelerometer({0.0f, -9.8f, 0.0f});
  TouchControls* t = make_controls();
  t->set_control_mode(TouchControls::GYROSCOPE);
  ASSERT_TRUE(t->has_gyroscope());
  EXPECT_EQ(tree.service<game::PlayerData>(), nullptr);  // no profile here: nothing stored, no crash
  struct Case {
    float z;
    // The turn rate is doubled and then clamped: 0.2 gives 0.4, and 2.0 would give 4.0 but ends at
    // 1.0. Unlike the stick's rotation signal, this one is clamped as well.
    float value;
  } cases[] = {{0.02f, 0.0f}, {0.2f, 0.4f}, {-0.3f, -0.6f}, {2.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    tree.input().set_gyroscope({0.0f, 0.0f, c.z});
    clear();
    frame();
    ASSERT_EQ(rotation.size(), 1u);
    EXPECT_NEAR(rotation[0], c.value, 1e-5f);
    EXPECT_NEAR(t->get_rotation_input(), c.value, 1e-5f);
  }
  tree.input().set_gyroscope({0.0f, 0.0f, 0.5f});
  // Calibration takes the current reading as the new zero, so 0.5 now gives 0 where it would have
  // given 1.0.
  t->calibrate_gyroscope();
  clear();
  frame();
  EXPECT_EQ(rotation, std::vector<float>{0.0f});

  EXPECT_FALSE(t->stick_shown(true));
  fingers.touch_down(1, {100.0f, 300.0f});
  // A drag of 100 px up would be full thrust in joystick mode. Here the stick is drawn but no
  // thrust signal is sent.
  fingers.touch_move(1, {100.0f, 200.0f});
  clear();
  frame();
  EXPECT_TRUE(t->stick_shown(true));
  EXPECT_TRUE(thrust.empty());
  // In the other modes the right zone holds a stick; letting go releases fire.
  fingers.touch_down(2, {500.0f, 300.0f});
  frame();
  EXPECT_EQ(fires, 0);
  EXPECT_TRUE(t->stick_shown(false));
  clear();
  fingers.touch_up(1, {100.0f, 200.0f});
  fingers.touch_up(2, {500.0f, 300.0f});
  frame();
  EXPECT_EQ(thrust, std::vector<float>{0.0f});
  EXPECT_EQ(rotation.size(), 1u);  // only the gyroscope's own value, no stick release
  EXPECT_EQ(fire_releases, 1);
}

TEST_F(TouchTest, ButtonsScaleAndTheMenuButtonDoesNot) {
  TouchControls* t = make_controls();
  struct Case {
    float scale;
    float fire, bomb;
  } cases[] = {{1.0f, 130.0f, 100.0f}, {3.0f, 260.0f, 200.0f}, {0.1f, 65.0f, 50.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    t->set_button_scale(c.scale);
    frame();
    EXPECT_FLOAT_EQ(t->get_button("Fire")->size.x, c.fire);
    EXPECT_FLOAT_EQ(t->get_button("Bomb")->size.x, c.bomb);
    EXPECT_FLOAT_EQ(t->get_button("Special")->size.x, c.bomb);
    EXPECT_FLOAT_EQ(t->get_button("Menu")->size.x, 50.0f);
    const float s = c.bomb;
    EXPECT_EQ(t->get_button("Fire")->position, glm::vec2(1000.0f - s - 20.0f, 600.0f - s - 20.0f));
    EXPECT_EQ(t->get_button("Menu")->position, glm::vec2(940.0f, 20.0f));
  }
  // The disc fades to half at its edge; beyond it, transparent.
  auto disc = TouchControls::make_disc(200, {0.2f, 0.4f, 0.8f, 0.6f});
  EXPECT_NEAR(disc->get_pixel(100, 100).a, 0.6f, 0.01f);
  // The disc has a radius of 100 around (100, 100). This pixel is about 97 from the centre, near
  // enough to the rim for half of 0.6; the corner is about 141 away and lies outside.
  EXPECT_NEAR(disc->get_pixel(100, 3).a, 0.3f, 0.02f);
  EXPECT_EQ(disc->get_pixel(0, 0).a, 0.0f);
}

TEST_F(TouchTest, NoTouchScreenMeansNothingIsBuilt) {
  // This must come before make_controls, as the controls read the flag when they are built.
  tree.os().touchscreen = false;
  TouchControls* t = make_controls();
  EXPECT_FALSE(t->is_active());
  EXPECT_FALSE(t->visible);
  EXPECT_EQ(t->get_button("Fire"), nullptr);
  fingers.touch_down(1, {100.0f, 300.0f});
  frame();
  EXPECT_EQ(t->get_thrust(), 0.0f);
}

// The local ship takes the touch values over the keys, and the buttons fire.
TEST_F(TouchTest, TouchControlsFlyTheLocalShip) {
  game::BaseShip* ship = add_ship();
  ship->is_local_player = true;
  ship->is_docked = false;
  ship->is_initialized = true;
  make_controls();
  step(0.2);
  const glm::vec3 start = ship->get_global_position();
  const float heading = ship->physics->rotation_angle;
  fingers.touch_down(1, {200.0f, 400.0f});
  // The drag is 60 px right and 100 px up, which makes rotation 0.6 and thrust 1.0; the limits
  // below sit just under these.
  fingers.touch_move(1, {260.0f, 300.0f});  // up and to the right
  step(1.0);
  EXPECT_GT(ship->input_thrust, 0.9f);
  EXPECT_GT(ship->input_rotation, 0.5f);
  EXPECT_GT(ship->physics->rotation_angle, heading + 0.1f);  // a right turn raises the heading
  EXPECT_GT(glm::length(ship->get_global_position() - start), 1.0f);

  int shots = 0;
  ship->weapon_fired.connect(ship, [&](std::string, glm::vec3, glm::vec3) { ++shots; });
  vz::TouchScreenButton* fire = tree.get_root()->get_node_as<TouchControls>("TouchControls")->get_button("Fire");
  // The button lies to the right of x = 750, where a bare tap does not fire, so the shot can come
  // from the button alone. The first finger still holds the stick meanwhile.
  const glm::vec2 centre = fire->position + fire->size * 0.5f;
  fingers.touch_down(2, centre);
  step(0.1);
  fingers.touch_up(2, centre);
  step(0.1);
  EXPECT_EQ(shots, 1);
}

}  // namespace
