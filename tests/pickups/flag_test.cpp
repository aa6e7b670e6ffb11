#include "scripts/pickups/flag.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "scripts/pickups/flag_carrier.h"
#include "scripts/services/sound_player.h"

using game::Flag;
using State = game::Flag::FlagState;

namespace {

constexpr double TICK = 1.0 / 60.0;

// Records the names in the order played, so a test can look at the last one to see what a change
// of state sounded like.
class Sounds : public vz::Node, public game::SoundPlayer {
 public:
  Sounds() : vz::Node("AudioManager") {}
  std::vector<std::string> played;
  void play_sfx(const std::string& name, const glm::vec3&) override { played.push_back(name); }
};

// A body of a team that may carry flags.
class Carrier : public vz::StaticBody, public game::FlagCarrier {
 public:
  Carrier(int t, glm::vec3 at) : vz::StaticBody("Carrier"), team(t) {
    position = at;
    collision_layer = 1;
    add_to_group("ships");
  }
  // The team and the two flags below are answers a test sets for the flag to read; captures and
  // carrying are written by the flag's calls.
  int team;
  bool may_carry = true;
  bool enemy_flag = false;
  int captures = 0;
  Flag* carrying = nullptr;
  game::Flag* get_carrying_flag() const override { return carrying; }
  void set_carrying_flag(Flag* f) override { carrying = f; }
  int get_carrier_team() const override { return team; }
  bool can_carry_flag() const override { return may_carry; }
  bool has_enemy_flag() const override { return enemy_flag; }
  void capture_flag() override { ++captures; }
};

class FlagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sounds = tree.get_root()->add_child(std::make_unique<Sounds>());
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
    // The first position belongs to team 1 and the second to team 2, and the result keeps that
    // order.
    auto flags = Flag::spawn_flags(arena, {-50.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f});
    blue_flag = flags[0];
    red_flag = flags[1];
  }
  Carrier* carrier(int team, glm::vec3 at) {
    Carrier* c = arena->add_child(std::make_unique<Carrier>(team, at));
    // The shape comes after the position, so the body enters where it stands.
    c->add_child(std::make_unique<vz::CollisionShape>("Shape", vz::Shape::sphere(1.0f)));
    return c;
  }
  void step(double seconds) {
    // Rounding matters: a quotient such as 0.9 / TICK may land just under 54, and a plain cast
    // would then lose a tick.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / TICK)); ++i) tree.step(TICK);
  }
  vz::SceneTree tree;
  Sounds* sounds = nullptr;
  vz::Node3D* arena = nullptr;
  Flag* blue_flag = nullptr;
  Flag* red_flag = nullptr;
};

TEST_F(FlagTest, SpawnedPairAndTeamColours) {
  EXPECT_EQ(blue_flag->team, 1);
  EXPECT_EQ(red_flag->team, 2);
  EXPECT_EQ(red_flag->base_position, glm::vec3(50.0f, 0.0f, 0.0f));
  EXPECT_EQ(red_flag->collision_layer, Flag::FLAG_LAYER);
  EXPECT_EQ(red_flag->collision_mask, 1u);
  struct Case {
    int team;
    glm::vec3 color, glow;
  };
  // Teams other than 1 and 2 get white instead of failing.
  for (const Case& c : {Case{1, {0.3f, 0.5f, 1.0f}, {0.2f, 0.4f, 1.0f}}, Case{2, {1.0f, 0.3f, 0.3f}, {1.0f, 0.2f, 0.2f}},
                        Case{0, glm::vec3(1.0f), glm::vec3(1.0f)}, Case{3, glm::vec3(1.0f), glm::vec3(1.0f)}}) {
    SCOPED_TRACE(c.team);
    EXPECT_EQ(Flag::team_color(c.team), c.color);
    EXPECT_EQ(Flag::team_glow(c.team), c.glow);
  }
}

TEST_F(FlagTest, AnEnemyTakesItAndItRidesAboveTheCarrier) {
  std::vector<vz::Node*> taken;
  red_flag->flag_taken.connect([&](vz::Node* n) { taken.push_back(n); });
  // It stands within reach from the start, so only its refusal keeps the flag at base.
  Carrier* refusing = carrier(1, {50.0f, 1.0f, 0.5f});
  refusing->may_carry = false;
  Carrier* own = carrier(2, {50.0f, 1.0f, -0.5f});  // own team at base, no enemy flag: nothing
  step(TICK * 2);
  EXPECT_EQ(red_flag->state, State::AT_BASE);
  EXPECT_EQ(own->captures, 0);

  Carrier* blue = carrier(1, {50.5f, 1.0f, 0.0f});
  step(TICK * 2);
  EXPECT_EQ(red_flag->state, State::CARRIED);
  EXPECT_EQ(blue->carrying, red_flag);
  EXPECT_EQ(taken, std::vector<vz::Node*>{blue});
  // While carried the flag is on no layer and looks for nobody, so no other body can take it by
  // contact.
  EXPECT_EQ(red_flag->collision_layer, 0u);
  EXPECT_EQ(red_flag->collision_mask, 0u);
  EXPECT_EQ(sounds->played.back(), "flag_taken");
  blue->position = {0.0f, 0.0f, 20.0f};
  step(TICK);
  // It rides 3 units above the carrier's position and has followed within a single step.
  EXPECT_EQ(red_flag->get_global_position(), glm::vec3(0.0f, 3.0f, 20.0f));
}

TEST_F(FlagTest, ADroppedFlagBlinksAfterTenSecondsAndIsHomeAtFifteen) {
  red_flag->drop_flag();  // not carried: nothing
  EXPECT_EQ(red_flag->state, State::AT_BASE);
  Carrier* blue = carrier(1, {50.5f, 1.0f, 0.0f});
  step(TICK * 2);
  // Moving away from the base first makes the later return visible as a change of place.
  blue->position = {0.0f, 0.0f, 20.0f};
  step(TICK);
  red_flag->drop_flag();
  EXPECT_EQ(red_flag->state, State::DROPPED);
  EXPECT_EQ(blue->carrying, nullptr);
  EXPECT_EQ(sounds->played.back(), "flag_returned");
  step(TICK * 3);
  EXPECT_EQ(red_flag->state, State::DROPPED);  // the carrier standing there does not take it again
  bool blinked = false;
  // With the 3 ticks above this comes to 593 since the drop, about 9.9 seconds, just short of the
  // blinking.
  for (int i = 0; i < 10 * 60 - 10; ++i) {
    tree.step(TICK);
    blinked = blinked || !red_flag->visible;
  }
  EXPECT_FALSE(blinked);
  // Up to tick 833, about 13.9 seconds. Blinking hides the flag only at times, so one hidden tick
  // anywhere is enough.
  for (int i = 0; i < 4 * 60; ++i) {
    tree.step(TICK);
    blinked = blinked || !red_flag->visible;
  }
  EXPECT_TRUE(blinked);
  // 54 more ticks make 887, about 14.8 seconds; the 18 after that pass the fifteen-second mark at
  // tick 900.
  step(0.9);
  EXPECT_EQ(red_flag->state, State::DROPPED);
  step(0.3);
  EXPECT_EQ(red_flag->state, State::AT_BASE);
  // The return must also end the blinking, which could otherwise leave the flag hidden at home.
  EXPECT_TRUE(red_flag->visible);
  EXPECT_EQ(red_flag->get_global_position(), red_flag->base_position);
}

TEST_F(FlagTest, OwnTeamReturnsItWhereItLiesAndAFreedCarrierDropsIt) {
  Carrier* blue = carrier(1, {50.5f, 1.0f, 0.0f});
  step(TICK * 2);
  blue->position = {0.0f, 0.0f, 20.0f};
  step(TICK);
  // The carrier is gone after the coming steps, so blue must not be used below.
  blue->queue_free();
  step(TICK * 2);
  EXPECT_EQ(red_flag->state, State::DROPPED);
  // It lies at the carrier's last position, not 3 units above it.
  EXPECT_EQ(red_flag->get_global_position(), glm::vec3(0.0f, 0.0f, 20.0f));
  int returned = 0;
  red_flag->flag_returned.connect([&] { ++returned; });
  carrier(2, {0.0f, 1.0f, 20.5f});
  step(TICK * 2);
  EXPECT_EQ(red_flag->state, State::AT_BASE);
  EXPECT_EQ(returned, 1);
}

TEST_F(FlagTest, ACarrierOfTheEnemyFlagCapturesAtItsOwnBaseAndTheFlagGoesHome) {
  // The carrier starts 30 units away so that enemy_flag is set before it first touches the flag.
  Carrier* red = carrier(2, {50.5f, 1.0f, 30.0f});
  red->enemy_flag = true;
  red->position = {50.5f, 1.0f, 0.0f};
  step(TICK * 2);
  // Two ticks in contact still give a single capture.
  EXPECT_EQ(red->captures, 1);

  Carrier* blue = carrier(1, {50.5f, 1.0f, 0.0f});
  (void)blue;
  step(TICK * 2);
  ASSERT_EQ(red_flag->state, State::CARRIED);
  int captured = 0;
  red_flag->flag_captured.connect([&] { ++captured; });
  // The signal, the sound and the carrier's release come at once; only the way home is delayed.
  red_flag->capture();
  EXPECT_EQ(captured, 1);
  EXPECT_EQ(blue->carrying, nullptr);
  EXPECT_EQ(sounds->played.back(), "flag_captured");
  // After 24 ticks the flag is not home yet, after 36 it is, so the delay lies between 0.4 and 0.6
  // seconds.
  step(0.4);
  EXPECT_NE(red_flag->state, State::AT_BASE);
  step(0.2);
  EXPECT_EQ(red_flag->state, State::AT_BASE);
}

TEST_F(FlagTest, ABodyWithoutTheCarrierInterfaceNeverTakesIt) {
  auto body = std::make_unique<vz::StaticBody>("Rock");
  // Place, layer and shape match those of a carrier that does take the flag, so contact is given;
  // what it lacks is the interface and the group.
  body->position = {50.5f, 1.0f, 0.0f};
  body->collision_layer = 1;
  body->add_child(std::make_unique<vz::CollisionShape>("Shape", vz::Shape::sphere(1.0f)));
  arena->add_child(std::move(body));
  step(TICK * 3);
  EXPECT_EQ(red_flag->state, State::AT_BASE);
}

}  // namespace
