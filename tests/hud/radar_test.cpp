// The radar's dots: range in the arena plane, sizes, team colours, the
// arena-fixed picture and the turning own marker.
#include <glm/gtc/constants.hpp>

#include "scripts/core/physics/ship_physics.h"
#include "scripts/ui/radar_display.h"
#include "tests/hud/hud_fixture.h"

using game::RadarDisplay;

namespace {

// Adds a radar of known size and ships with a given place and team, so that the dots can be
// checked in pixels.
class RadarTest : public hud_test::HudFixture {
 public:
  RadarDisplay* make_radar() {
    auto r = std::make_unique<RadarDisplay>();
    r->size = {210.0f, 210.0f};  // a 100-pixel disc
    return tree.get_root()->add_child(std::move(r));
  }
  game::BaseShip* ship_at(glm::vec3 at, int team) {
    game::BaseShip* s = add_ship();
    s->set_global_position(at);
    s->team = team;
    return s;
  }
};

TEST_F(RadarTest, DotsByRangeSizeAndKind) {
  RadarDisplay* radar = make_radar();
  EXPECT_TRUE(radar->collect_blips(100.0f).empty());  // nothing bound: no dots
  EXPECT_EQ(radar->marker_direction(), glm::vec2(0.0f, -1.0f));

  game::BaseShip* me = ship_at({0, 0, 0}, 1);
  radar->set_local_player(me);
  // The dot size and colour count only when a dot is shown. In the first case the distance with
  // height would be about 583, beyond the range of 500; in the arena plane it is exactly 500 and
  // still shown. A planet's dot depends on its radius: 4 without one, 5 for 100 and 12 for 400.
  struct Case {
    const char* group;
    glm::vec3 at;
    vz::Variant radius;
    bool shown;
    float dot;
    vz::Color colour;
  } cases[] = {
      {"asteroids", {500, 300, 0}, nullptr, true, 2.8f, RadarDisplay::COLOR_ASTEROID},  // on the rim, height ignored
      {"asteroids", {501, 0, 0}, nullptr, false, 0, {}},
      {"planets", {0, 0, 100}, nullptr, true, 4.0f, RadarDisplay::COLOR_PLANET},
      {"planets", {0, 0, 100}, 100, true, 5.0f, RadarDisplay::COLOR_PLANET},
      {"planets", {0, 0, 100}, 400, true, 12.0f, RadarDisplay::COLOR_PLANET},
      {"structures", {0, 0, -100}, nullptr, true, 4.8f, RadarDisplay::COLOR_STATION},
      {"prizes", {-100, 0, 0}, nullptr, true, 2.0f, RadarDisplay::COLOR_PRIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << " " << c.at.x << "," << c.at.z << " r=" << c.radius.dump());
    vz::Node3D* n = place(c.group, c.at, c.radius);
    const auto& blips = radar->collect_blips(100.0f);
    ASSERT_EQ(blips.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_FLOAT_EQ(blips[0].radius, c.dot);
      EXPECT_EQ(blips[0].color, c.colour);
      glm::vec3 off = c.at;
      // The range of 500 units maps to the disc's 100 pixels, so an object 100 units away lies 20
      // pixels from the centre.
      EXPECT_NEAR(glm::length(blips[0].offset), std::hypot(off.x, off.z) / 500.0f * 100.0f, 1e-3f);
    }
    // Taken out of the tree, since the next case counts on its own object being the only one.
    auto gone = n->get_parent()->remove_child(n);
  }
}

TEST_F(RadarTest, ShipsColouredByTeamAndEveryOtherShipDrawn) {
  RadarDisplay* radar = make_radar();
  struct Case {
    int mine, theirs;
    vz::Color colour;
  } cases[] = {
      {1, 1, RadarDisplay::COLOR_ALLY},
      {1, 2, RadarDisplay::COLOR_ENEMY},
      {0, 0, RadarDisplay::COLOR_ENEMY},  // no teams: everyone is red
      {1, 0, RadarDisplay::COLOR_ENEMY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mine << " vs " << c.theirs);
    game::BaseShip* me = ship_at({0, 0, 0}, c.mine);
    game::BaseShip* other = ship_at({50, 0, 0}, c.theirs);
    other->is_alive = false;  // a destroyed ship is still drawn
    other->is_docked = true;
    radar->set_local_player(me);
    const auto& blips = radar->collect_blips(100.0f);
    // Two ships are in the tree but only one dot is expected: the player's own ship is drawn as
    // the marker instead.
    ASSERT_EQ(blips.size(), 1u);
    EXPECT_EQ(blips[0].color, c.colour);
    EXPECT_FLOAT_EQ(blips[0].radius, RadarDisplay::BLIP_SIZE);
    // Both ships must go, or the next pair would see them as extra dots.
    auto gone_me = me->get_parent()->remove_child(me);
    auto gone_other = other->get_parent()->remove_child(other);
  }
}

TEST_F(RadarTest, PictureStaysFixedToTheArenaWhileTheMarkerTurns) {
  RadarDisplay* radar = make_radar();
  // The ship stands away from the origin, so the offsets below are right only if they are taken
  // relative to it.
  game::BaseShip* me = ship_at({100, 0, 100}, 1);
  radar->set_local_player(me);
  place("structures", {100, 0, -150});  // 250 toward -z: straight up on the screen
  place("prizes", {600, 0, 100});        // 500 toward +x: the right rim
  const float pi = glm::pi<float>();
  // Heading 0 points up the screen, and a growing angle turns the marker clockwise: a quarter turn
  // points right. Screen y grows downwards, so up is -1.
  struct Case {
    float heading;
    glm::vec2 marker;
  } cases[] = {{0.0f, {0, -1}}, {pi / 2, {1, 0}}, {pi, {0, 1}}, {-pi / 2, {-1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    me->physics->rotation_angle = c.heading;
    const auto& blips = radar->collect_blips(100.0f);
    ASSERT_EQ(blips.size(), 2u);
    // The structure is listed before the prize. Its 250 units give 250 / 500 * 100 = 50 pixels
    // upwards, the same for every heading.
    EXPECT_NEAR(blips[0].offset.x, 0.0f, 1e-3f);
    EXPECT_NEAR(blips[0].offset.y, -50.0f, 1e-3f);
    EXPECT_NEAR(blips[1].offset.x, 100.0f, 1e-3f);
    EXPECT_NEAR(blips[1].offset.y, 0.0f, 1e-3f);
    glm::vec2 m = radar->marker_direction();
    EXPECT_NEAR(m.x, c.marker.x, 1e-5f);
    EXPECT_NEAR(m.y, c.marker.y, 1e-5f);
  }
}

TEST_F(RadarTest, SweepWrapsWithinOneTurn) {
  RadarDisplay* radar = make_radar();
  step(4.0);
  // The sweep turns at 2 radians per second: 4 s make 8, and less one full turn that leaves about
  // 1.72.
  EXPECT_NEAR(radar->get_sweep_angle(), 8.0f - 2.0f * glm::pi<float>(), 1e-3f);
  EXPECT_GT(radar->redraw_requests, 0);
}

}  // namespace
