// The ship in its surroundings: atmosphere layers, drag and heat, collisions
// by kind, overspeed wear, and the engine-sound states.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/render/particles3d.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/impact_target.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/engine_sound_player.h"

using game::BaseShip;
using game::EngineSoundPlayer;
using State = BaseShip::EngineAudioState;

namespace {

// The fixed step of every test here. Expected values such as 15 * TICK of cooling or a per-second
// drain are written in terms of it, so both must use the same step.
constexpr float TICK = 1.0f / 60.0f;

// Stands in for the audio service and keeps only the flat sounds, with their multipliers.
// Positional sounds are dropped, so a collision or wear sound played in space never upsets a count
// on the flat list.
class FakeAudio : public vz::Node, public game::SoundPlayer {
 public:
  FakeAudio() : vz::Node("AudioManager") {}
  std::vector<std::pair<std::string, float>> flat;
  void play_sfx(const std::string&, const glm::vec3&) override {}
  void play_sfx_2d(const std::string& name, float mult) override { flat.emplace_back(name, mult); }
};

// Plays nothing and remembers the last recording, level and pitch it was given. A test ends a
// recording by clearing the playing flag itself, since no time passes in here.
class FakeEngineSound : public vz::Node, public EngineSoundPlayer {
 public:
  FakeEngineSound() : vz::Node("EngineAudio2D") {}
  bool playing = false;
  // Starts on a recording that the step table never expects, so a row expecting FLY can only pass
  // after a real play call.
  Recording recording = Recording::STARTUP;
  float volume_db = -6.0f, pitch = 1.0f;
  int starts = 0, stops = 0;
  void play_recording(Recording r, float db, float p) override {
    recording = r;
    volume_db = db;
    pitch = p;
    playing = true;
    ++starts;
  }
  void set_level(float db, float p) override {
    volume_db = db;
    pitch = p;
  }
  // Leaves level and pitch as they were. That is why the "thrust ends" row still expects 0 dB and
  // 1.44 from the row before it.
  void stop_recording() override {
    playing = false;
    ++stops;
  }
  bool is_recording_playing() const override { return playing; }
};

// A collision partner that adds up what it is dealt instead of reacting. The constructor flag
// picks which answer the ship gets from can_take_damage, and so whether damage or destruction
// should follow.
class Hittable : public vz::Node3D, public game::ImpactTarget {
 public:
  explicit Hittable(bool damageable) : vz::Node3D("Rock"), damageable_(damageable) {}
  float damage = 0.0f;
  int destroyed = 0;
  bool can_take_damage() const override { return damageable_; }
  void take_damage(float amount) override { damage += amount; }
  void destroy() override { ++destroyed; }

 private:
  bool damageable_;
};

// Gives each test a fresh tree with the audio fake already in it, and helpers that add ships,
// planets and walls. The helpers return raw pointers to nodes the tree owns, so these stay usable
// only while the node is in the tree.
class EnvironmentTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  FakeAudio* audio = nullptr;
  // The audio node goes in before any ship, so it is already present when a ship enters the tree.
  void SetUp() override { audio = tree.get_root()->add_child(std::make_unique<FakeAudio>()); }

  // A flying ship with the record of `id`, no recharge, half its energy.
  BaseShip* flying(int id = 1, FakeEngineSound** sound = nullptr, glm::vec3 at = glm::vec3(0.0f)) {
    // The root's child count goes into the name, so ships made one after another in a test get
    // different names.
    auto s = std::make_unique<BaseShip>("Ship" + std::to_string(tree.get_root()->get_child_count()));
    s->ship_id = id;
    s->position = at;
    // The record and flags are set before the ship enters the tree, so that its setup on entry
    // already sees them.
    s->ship_data = game::ShipData::get_by_id(id);
    s->is_docked = false;
    s->is_initialized = true;
    // The fake has to be a child before the ship joins the tree; EngineSoundStates then checks
    // that the ship took it as its engine audio.
    if (sound) *sound = s->add_child(std::make_unique<FakeEngineSound>());
    BaseShip* ship = tree.get_root()->add_child(std::move(s));
    // With recharge off, a drop from 500 is exactly what the tested rule took. Tests that measure
    // energy compare against this 500.
    ship->energy->recharge_rate = 0.0f;
    ship->energy->current_energy = 500.0f;
    return ship;
  }
  vz::Node3D* planet(const std::string& name) {
    auto p = std::make_unique<vz::Node3D>(name);
    // Name and metadata carry the same text, so the status can be compared with the name a test
    // passed in.
    p->set_meta("planet_name", name);
    return tree.get_root()->add_child(std::move(p));
  }
  // A wall of the group at z = -30 (face at -28), held by a node of that group.
  template <class Holder = vz::Node3D>
  Holder* wall(const char* group, std::unique_ptr<Holder> holder, glm::vec3 at = glm::vec3(0.0f)) {
    // The group and any ImpactTarget sit on the holder, while the ship strikes the body below it.
    // A hit therefore has to be traced from the body up to its holder.
    holder->add_to_group(group);
    holder->position = at;
    auto body = std::make_unique<vz::StaticBody>("Body");
    body->collision_layer = 4;
    body->position = {0, 0, -30};
    // 400 wide means 200 to each side of the holder, so walls placed 1000 apart never reach a
    // neighbour's ship.
    body->add_child(std::make_unique<vz::CollisionShape>("S", vz::Shape::box({400, 40, 4})));
    holder->add_child(std::move(body));
    return tree.get_root()->add_child(std::move(holder));
  }
};

}  // namespace

// One ship walks through the whole table, so each row starts from the layer, planet and trail the
// previous row left. Reordering rows changes what they mean.
TEST_F(EnvironmentTest, AtmosphereLayersFollowTheZonesOverOverlappingPlanets) {
  BaseShip* s = flying();
  vz::Node3D* terra = planet("Terra");
  vz::Node3D* luna = planet("Luna");
  // Taken before any layer is entered, so it is the ship's own colour that the last rows must find
  // again.
  const glm::vec4 own_trail = s->trail->material->albedo_color;
  struct Step {
    bool enter;
    vz::Node3D* planet;
    int layer;
    int want_layer;
    const char* want_planet;
    // Turns true on entering layer 2 and stays true through layers 1 and 0 on the way out; only
    // leaving the outer zone restores the colour.
    bool hot_trail;
  };
  const Step steps[] = {
      {true, terra, 0, 0, "Terra", false},  // the outer zone: named, but no air yet
      {true, terra, 1, 1, "Terra", false},
      {true, terra, 2, 2, "Terra", true},
      {true, luna, 0, 2, "Terra", true},    // Luna's outer zone overlaps: deepest stays
      {false, luna, 0, 2, "Terra", true},   // leaving Luna says nothing of Terra
      {false, terra, 2, 1, "Terra", true},
      {false, terra, 1, 0, "Terra", true},
      {false, terra, 0, 0, "", false},
      {true, luna, 1, 1, "Luna", false},    // free of Terra, Luna takes the ship
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.enter ? "enter " : "exit ") + st.planet->get_name() + " " + std::to_string(st.layer));
    // Set again for every step, so a clear in one row cannot hide a missing or unwanted clear in
    // the next.
    s->atmosphere_heat = 30.0f;
    if (st.enter)
      s->enter_atmosphere(st.planet, st.layer);
    else
      s->exit_atmosphere(st.planet, st.layer);
    vz::Variant status = s->get_atmosphere_status();
    EXPECT_EQ(status["layer"].get<int>(), st.want_layer);
    EXPECT_EQ(status["in_atmosphere"].get<bool>(), st.want_layer > 0);
    EXPECT_EQ(status["planet"].get<std::string>(), st.want_planet);
    // Leaving the outer zone clears the heat; no other step touches it.
    EXPECT_FLOAT_EQ(s->atmosphere_heat, std::string(st.want_planet).empty() ? 0.0f : 30.0f);
    // The hot trail ends in the ship's own colour, not a default.
    EXPECT_EQ(s->trail->material->albedo_color, st.hot_trail ? glm::vec4(1.0f, 0.6f, 0.2f, 1.0f) : own_trail);
  }
}

// Calls the drag function directly and never steps the tree, so no other part of the ship's tick
// touches speed, heat or energy, and the ships sharing the origin cannot collide.
TEST_F(EnvironmentTest, DragHeatAndHeatDamageOnASteppedClock) {
  struct Case {
    const char* name;
    int layer;
    // Heat is worked out from the speed left after drag, so the rows give that speed and the test
    // derives the starting one.
    float speed_after_drag;
    bool shield;
    float heat_before;
    float heat_after;
    // "slow cools" begins at 60, above the burning limit of 50, and still expects no loss: a tick
    // that cools does not burn.
    float energy_lost;
  };
  // Drag rates for layer 2 and layer 1. They enter the expected heat as well as the slowdown, so
  // the inner layer heats faster on both counts.
  const float d2 = 1.5f, d1 = 0.5f;
  const Case cases[] = {
      // excess 1: 1 x 1.5 x 1/60 x 3 x 3
      {"inner layer at 1200", 2, 1200.0f, false, 0.0f, 0.225f, 0.0f},
      {"shielded", 2, 1200.0f, true, 0.0f, 0.045f, 0.0f},
      {"middle layer at 1200", 1, 1200.0f, false, 0.0f, 1.0f * d1 * TICK * 1.0f * 3.0f, 0.0f},
      // Heat above 50 burns: (60.5 - 50) x 1/60 x 0.5 after this tick's rise.
      {"hot", 2, 900.0f, false, 60.0f, 60.0f + 0.25f * d2 * TICK * 9.0f, (60.0f + 0.25f * d2 * TICK * 9.0f - 50.0f) * TICK * 0.5f},
      {"slow cools", 2, 300.0f, false, 60.0f, 60.0f - 15.0f * TICK, 0.0f},
      {"cool floor", 1, 100.0f, false, 0.1f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseShip* s = flying();
    vz::Node3D* p = planet(std::string("P") + c.name);
    s->enter_atmosphere(p, c.layer);
    s->has_shield = c.shield;
    s->atmosphere_heat = c.heat_before;
    const float drag = c.layer == 2 ? d2 : d1;
    // Undoes one tick of drag in advance. For 1200 in layer 2 the factor is 1 - 1.5/60 = 0.975, so
    // the ship starts at about 1230.8 and is back at 1200 after the call.
    s->physics->velocity = {c.speed_after_drag / (1.0f - drag * TICK), 0, 0};
    s->apply_atmospheric_drag(drag, TICK);
    EXPECT_NEAR(s->physics->velocity.x, c.speed_after_drag, 1e-2f);
    EXPECT_NEAR(s->atmosphere_heat, c.heat_after, 1e-4f);
    EXPECT_NEAR(500.0f - s->energy->current_energy, c.energy_lost, 1e-4f);
  }
}

TEST_F(EnvironmentTest, HeatAlarmLatchesAndGraceShieldsFromHeatDamage) {
  BaseShip* s = flying();
  s->enter_atmosphere(planet("Terra"), 2);
  s->atmosphere_heat = 40.0f;
  // The timer stays at 5 throughout, as nothing here steps the tree to run it down.
  s->_undock_grace_timer = 5.0f;
  for (int i = 0; i < 3; ++i) {
    // Drag would slow the ship from call to call, so the speed is put back to keep every call a
    // heating one.
    s->physics->velocity = {1500, 0, 0};
    s->apply_atmospheric_drag(1.5f, TICK);
  }
  ASSERT_EQ(audio->flat.size(), 1u);  // once, when the heat passed 40
  EXPECT_EQ(audio->flat[0], std::make_pair(std::string("low_energy"), 1.5f));
  EXPECT_TRUE(s->heat_alarm_latched);
  // Above the burning limit, with the ship still fast from the loop, so only the grace can be what
  // keeps the energy whole.
  s->atmosphere_heat = 60.0f;
  s->apply_atmospheric_drag(1.5f, TICK);
  EXPECT_FLOAT_EQ(s->energy->current_energy, 500.0f);  // no burn in the grace
  // Cooling below 20 lifts the latch.
  s->atmosphere_heat = 20.1f;
  s->physics->velocity = glm::vec3(0.0f);
  s->apply_atmospheric_drag(1.5f, TICK);
  EXPECT_FALSE(s->heat_alarm_latched);
  // Non-finite input changes nothing.
  s->apply_atmospheric_drag(std::nanf(""), TICK);
  EXPECT_TRUE(std::isfinite(s->atmosphere_heat));
}

// Checks that the ship's own tick picks the drag from its layer, where the previous tests pass the
// drag in by hand. From 100, layer 1 leaves about 99.17 and layer 2 leaves 97.5.
TEST_F(EnvironmentTest, TheTickAppliesTheLayersDrag) {
  BaseShip* s = flying();
  vz::Node3D* p = planet("Terra");
  const std::pair<int, float> layers[] = {{0, 1.0f}, {1, 1.0f - 0.5f * TICK}, {2, 1.0f - 1.5f * TICK}};
  for (auto [layer, factor] : layers) {
    SCOPED_TRACE(layer);
    // Leaving the outer zone first drops the layer of the previous round. In the first round the
    // ship is in no atmosphere, and the call must do no harm.
    s->exit_atmosphere(p, 0);
    s->enter_atmosphere(p, layer);
    s->physics->velocity = {100, 0, 0};
    tree.step(TICK);
    EXPECT_NEAR(s->physics->velocity.x, 100.0f * factor, 1e-3f);
  }
}

// Damage scales with the 40 left after the slide: an asteroid costs half of it, 20, and a shield
// cuts that to 6; a structure costs a fifth, 8; a planet kills outright.
TEST_F(EnvironmentTest, CollisionDamageByKind) {
  struct Case {
    const char* group;
    bool shield;
    float ship_loss;
    bool dies;
  };
  // Sliding along the wall leaves 40 units a second: the impact.
  const Case cases[] = {
      {"asteroids", false, 20.0f, false},
      {"asteroids", true, 6.0f, false},
      {"structures", false, 8.0f, false},
      {"planets", false, 0.0f, true},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + (c.shield ? " shielded" : ""));
    x += 1000.0f;  // each case at a wall of its own
    Hittable* rock = wall(c.group, std::make_unique<Hittable>(true), {x, 0, 0});
    BaseShip* s = flying(1, nullptr, {x, 0, 0});
    s->has_shield = c.shield;
    // Starts at a value the signal is not expected to send, so the 0 checked below proves that the
    // signal fired with no killer.
    int killer = -1;
    s->ship_destroyed.connect(s, [&](int k) { killer = k; });
    // 900 a second is 15 units in a tick, more than the 10.5 between bow and face.
    s->physics->velocity = {40, 0, -900};  // bow at -17.5, face at -28: hits in the first tick
    tree.step(TICK);
    // Without a real contact the energy and damage checks would say nothing about collisions, so
    // the test stops here.
    ASSERT_GT(s->get_slide_collision_count(), 0);
    EXPECT_EQ(!s->is_alive, c.dies);
    if (c.dies) {
      EXPECT_EQ(killer, 0);
      continue;
    }
    EXPECT_NEAR(500.0f - s->energy->current_energy, c.ship_loss, 1e-3f);
    // The rock takes twice the impact, 80. The structure's holder could take damage too but must
    // get none.
    EXPECT_NEAR(rock->damage, std::string(c.group) == "asteroids" ? 80.0f : 0.0f, 1e-3f);
  }
}

TEST_F(EnvironmentTest, SlowStructureTouchesAndGraceCostNothingAndRocksWithoutDamageBreak) {
  // A target that refuses damage is destroyed by the hit instead, and exactly once.
  Hittable* fragile = wall("asteroids", std::make_unique<Hittable>(false));
  BaseShip* s = flying();
  s->physics->velocity = {40, 0, -900};
  tree.step(TICK);
  EXPECT_EQ(fragile->destroyed, 1);

  wall("structures", std::make_unique<vz::Node3D>("Gate"), {1000, 0, 0});
  BaseShip* slow = flying(1, nullptr, {1000, 0, 0});
  slow->physics->velocity = {9, 0, -900};  // impact 9: below the structures' 10
  tree.step(TICK);
  // Shows that the ship did touch the gate, so the unchanged energy below comes from the limit and
  // not from a miss.
  EXPECT_GT(slow->get_slide_collision_count(), 0);
  EXPECT_FLOAT_EQ(slow->energy->current_energy, 500.0f);

  wall("planets", std::make_unique<vz::Node3D>("World"), {2000, 0, 0});
  BaseShip* graced = flying(1, nullptr, {2000, 0, 0});
  graced->_undock_grace_timer = 5.0f;
  graced->physics->velocity = {40, 0, -900};
  tree.step(TICK);
  EXPECT_TRUE(graced->is_alive);
}

// Ratio 0 is the top speed and 1 the critical speed. The drain is 40 x ratio a second once it
// applies, so 0.4 gives 16, while 0.2 is still free.
TEST_F(EnvironmentTest, OverspeedShakesTintsWearsAndKillsAtTheRatios) {
  struct Case {
    float ratio;
    float drain_per_second;
    bool shakes;
    // Green and blue fall from 1 at half the ratio to 0.3 at the full one: at 0.75 that is 1 - 0.7
    // x 0.5 = 0.65.
    float tint_gb;
    bool dies;
  };
  const Case cases[] = {
      {0.0f, 0.0f, false, 1.0f, false},
      {0.2f, 0.0f, false, 1.0f, false},
      {0.4f, 16.0f, true, 1.0f, false},
      {0.75f, 30.0f, true, 0.65f, false},
      {0.8f, 32.0f, true, 1.0f - 0.7f * 0.6f, false},  // the console warp's 2000
      {1.0f, 40.0f, true, 0.3f, true},
  };
  float x = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    // Each ship gets its own lane 1000 apart and flies along -z, so they never meet.
    BaseShip* s = flying(1, nullptr, {x += 1000.0f, 0, 0});
    const float speed = s->physics->max_speed * (1.0f + c.ratio * (s->physics->critical_speed_mult - 1.0f));
    s->physics->velocity = {0, 0, -speed};
    tree.step(TICK);
    EXPECT_NEAR(500.0f - s->energy->current_energy, c.drain_per_second * TICK, 1e-3f);
    const glm::vec3 off = s->mesh->position;
    EXPECT_EQ(off != glm::vec3(0.0f), c.shakes);
    // The shake's exact offset is not fixed, only its bound on each axis, which grows with the
    // ratio up to 0.2.
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(off[i]), 0.2f * c.ratio + 1e-6f);
    EXPECT_NEAR(s->overspeed_tint.g, c.tint_gb, 1e-4f);
    EXPECT_NEAR(s->overspeed_tint.b, c.tint_gb, 1e-4f);
    EXPECT_EQ(!s->is_alive, c.dies);
  }
  // The undock grace spares a ship at any speed.
  BaseShip* graced = flying(1, nullptr, {-1000, 0, 0});
  graced->_undock_grace_timer = 5.0f;
  graced->physics->velocity = {0, 0, -5000};
  tree.step(TICK);
  EXPECT_TRUE(graced->is_alive);
  EXPECT_FLOAT_EQ(graced->energy->current_energy, 500.0f);
}

// Drives the sound states by direct calls, each one standing for a tick. Sound starts on a rising
// edge of thrust, so the order of calls matters as much as their arguments.
TEST_F(EnvironmentTest, EngineSoundStates) {
  FakeEngineSound* sound = nullptr;
  BaseShip* s = flying(1, &sound);
  ASSERT_EQ(s->engine_audio.get(), sound);
  struct Step {
    const char* what;
    bool thrusting;
    float throttle;
    bool afterburner;
    State want;
    bool playing;
    // Pitch is 0.9 + 0.3 x throttle. A start is at -6 dB whatever the throttle, and full throttle
    // then brings -3. The afterburner adds 3 dB and multiplies pitch by 1.2, hence 1.44.
    float db, pitch;
  };
  const Step steps[] = {
      {"rising edge flies", true, 0.5f, false, State::FLY, true, -6.0f, 1.05f},
      {"level follows throttle", true, 1.0f, false, State::FLY, true, -3.0f, 1.2f},
      {"afterburner", true, 1.0f, true, State::FLY, true, 0.0f, 1.44f},
      {"thrust ends", false, 0.0f, false, State::SILENT, false, 0.0f, 1.44f},
      {"rising again", true, 0.0f, false, State::FLY, true, -6.0f, 0.9f},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    s->is_afterburner_active = st.afterburner;
    s->_update_engine_sound(st.thrusting, st.throttle);
    EXPECT_EQ(s->engine_audio_state, st.want);
    EXPECT_EQ(sound->playing, st.playing);
    EXPECT_EQ(sound->recording, EngineSoundPlayer::Recording::FLY);
    EXPECT_NEAR(sound->volume_db, st.db, 1e-4f);
    EXPECT_NEAR(sound->pitch, st.pitch, 1e-4f);
  }
  // After the launch recording a pilot already thrusting hears nothing until
  // the throttle drops and rises again.
  s->_update_engine_sound(false, 0.0f);
  s->engine_audio_state = State::LAUNCH;
  sound->play_recording(EngineSoundPlayer::Recording::LAUNCH, -6.0f, 1.0f);
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::LAUNCH);
  sound->playing = false;  // the recording ends
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::SILENT);
  // A second call with thrust still held: the end of the recording must not count as a new rising
  // edge.
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::SILENT);
  s->_update_engine_sound(false, 0.0f);
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::FLY);
  // A docked ship stays silent; STARTUP is left only by the undock.
  s->_update_engine_sound(false, 0.0f);
  s->is_docked = true;
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::SILENT);
  s->engine_audio_state = State::STARTUP;
  s->is_docked = false;
  // Off and then on makes a full rising edge, so STARTUP holds by its own rule and not for want of
  // an edge.
  s->_update_engine_sound(false, 0.0f);
  s->_update_engine_sound(true, 1.0f);
  EXPECT_EQ(s->engine_audio_state, State::STARTUP);
  // Non-finite throttle never reaches the player.
  s->engine_audio_state = State::FLY;
  s->_update_engine_sound(true, std::nanf(""));
  EXPECT_TRUE(std::isfinite(sound->pitch));
  EXPECT_TRUE(std::isfinite(sound->volume_db));
}

// Goes through the whole tick from the pilot's input, where the previous test calls the sound
// update alone.
TEST_F(EnvironmentTest, TheTickDrivesTrailAndEngineSoundFromThrust) {
  FakeEngineSound* sound = nullptr;
  BaseShip* s = flying(1, &sound);
  s->input_thrust = 1.0f;
  // Half a second of thrust, giving the throttle time to rise before the trail is compared with
  // it.
  for (int i = 0; i < 30; ++i) tree.step(TICK);
  EXPECT_TRUE(s->trail->emitting);
  EXPECT_NEAR(s->trail->amount_ratio, s->physics->current_throttle, 1e-5f);
  EXPECT_EQ(s->engine_audio_state, State::FLY);
  s->input_thrust = -0.5f;  // braking shows no trail
  tree.step(TICK);
  EXPECT_FALSE(s->trail->emitting);
  // The afterburner is paid for and goes off when the pool cannot pay.
  s->is_afterburner_active = true;
  // Less than one tick of afterburner costs, so the ship must drop it and pass that on to the
  // physics as well.
  s->energy->current_energy = 0.01f;
  tree.step(TICK);
  EXPECT_FALSE(s->is_afterburner_active);
  EXPECT_FALSE(s->physics->is_afterburner_active);
}
