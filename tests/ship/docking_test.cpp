// The ship's onboard systems and its life at a station: the eight systems it
// creates and wires, the start-up through them, the undock with its spin-up
// and grace, the launch prompt's bypass, docking again, the engine speed in
// flight, and the end of it all with the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "resources/ships/engine_definition.h"
#include "resources/ships/ship_data.h"
#include "resources/ships/ship_systems_data.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/core/systems/system_failure_manager.h"
#include "scripts/game/station_services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/engine_sound_player.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/docked_startup_ui.h"

using game::BaseShip;
using game::EngineSystem;
using game::NavigationLightSystem;
using game::ShipInitializationSystem;
using System = game::ShipSystemsData::SystemType;

namespace {

// One frame at 60 steps per second; run and start_up advance the tree by this amount.
constexpr double TICK = 1.0 / 60.0;
// Ordered by ship id from 1 to 8, so the scene of a ship is SCENES[id - 1]. The Cadet, id 0, has
// no entry.
const char* const SCENES[] = {"warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"};

// A station that puts the ship in its slot, tells it that it is docked and counts the releases. It
// is a node in the tree as well, so the ship can measure its way out from the station's position.
class FakeStation : public vz::Node3D, public game::StationServices {
 public:
  FakeStation() : vz::Node3D("Station") {}
  // Offset from the station's centre, 12 units along +Z. The undock test builds on this length,
  // and another test sets it to zero to take away the outward direction.
  glm::vec3 slot{0.0f, 0.0f, 12.0f};
  int undocked = 0;
  bool dock_ship(BaseShip* ship) override {
    ship->set_global_position(get_global_position() + slot);
    ship->dock_at_station(this);
    return true;
  }
  // Only counts and does not move the ship, so the displacement measured after an undock is not
  // the station's doing.
  void undock_ship(BaseShip*) override { ++undocked; }
};

// Logs the ship's sound requests in place of playing them. One-shots and recordings started
// through play_recording go to separate lists, so a test can check each kind by itself.
class FakeEngineSound : public vz::Node, public game::EngineSoundPlayer {
 public:
  FakeEngineSound() : vz::Node("EngineAudio2D") {}
  std::vector<Recording> once, played;
  float volume_db = 0.0f;
  int stops = 0;
  bool playing = false;
  void play_recording(Recording r, float db, float) override {
    played.push_back(r);
    volume_db = db;
    playing = true;
  }
  void set_level(float, float) override {}
  void stop_recording() override {
    ++stops;
    playing = false;
  }
  bool is_recording_playing() const override { return playing; }
  bool has_recording(Recording) const override { return true; }
  // Leaves `playing` untouched and reports success; only play_recording and stop_recording change
  // that flag.
  bool play_once(Recording r) override {
    once.push_back(r);
    return true;
  }
};

// Holds a scene tree with one station in it. The tree owns the nodes, so the raw pointers that the
// helpers return are valid only until the node is freed or the tree ends.
class DockingTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  FakeStation* station = nullptr;
  void SetUp() override {
    tree.os().quiet = true;
    game::register_ship_scenes(tree.scenes());
    station = tree.get_root()->add_child(std::make_unique<FakeStation>());
    // Keeps the station away from the origin, so that code mixing up world positions and offsets
    // from the station gives wrong distances in the tests.
    station->position = {100.0f, 0.0f, -50.0f};
  }
  BaseShip* ship(const std::string& name = "warbird", FakeEngineSound** sound = nullptr) {
    auto node = tree.scenes().instantiate("scenes/ships/" + name);
    std::unique_ptr<BaseShip> s(dynamic_cast<BaseShip*>(node.release()));
    // The sound node is attached before the ship enters the tree, so it is already among the
    // ship's children when the ship sets itself up.
    if (sound) *sound = s->add_child(std::make_unique<FakeEngineSound>());
    return tree.get_root()->add_child(std::move(s));
  }
  BaseShip* docked(FakeEngineSound** sound = nullptr) {
    BaseShip* s = ship("warbird", sound);
    station->dock_ship(s);
    return s;
  }
  void run(double seconds) {
    // Rounds to the nearest whole tick, since the division may land just below an integer. For
    // example 0.95 s becomes 57 steps, and 0.1 s becomes 6.
    for (int i = 0, n = static_cast<int>(seconds / TICK + 0.5); i < n; ++i) tree.step(TICK);
  }
  // The pilot's start-up: MASTER POWER, then NEXT STAGE whenever a stage
  // waits. Every roll passes except the one of `fail`.
  void start_up(BaseShip* s, std::optional<System> fail = std::nullopt) {
    ShipInitializationSystem* init = s->init_system.get();
    // Shared ownership is needed because both lambdas stay attached to the start-up system after
    // this helper returns, when a local variable would be gone. ECU is the value used until the
    // first signal arrives.
    auto current = std::make_shared<System>(System::ECU);
    init->system_initializing.connect(s, [current](System sys, float) { *current = sys; });
    // The signal above records which system is being started, and the roll looks it up: 0.0 for
    // the chosen system makes it fail, 0.99 lets the others pass.
    init->roll_source = [current, fail] { return fail && *current == *fail ? 0.0 : 0.99; };
    s->start_initialization();
    // Gives up after 7200 ticks, or 120 simulated seconds, so a stuck start-up cannot hang the
    // run. Callers learn the outcome from is_initialized or from request_undock.
    for (int i = 0; i < 120 * 60 && !s->is_initialized; ++i) {
      if (init->can_advance_stage()) init->advance_to_next_stage();
      tree.step(TICK);
    }
  }
};

}  // namespace

TEST_F(DockingTest, EveryShipCreatesItsEightSystemsInOrderAndWiresThem) {
  const std::vector<std::string> names = {"InitSystem",       "NavLights",   "FailureManager",  "EngineSystem",
                                          "StructuralSystem", "AlertSystem", "AutopilotSystem", "ShipScriptManager"};
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(SCENES[id - 1]);
    BaseShip* s = ship(SCENES[id - 1]);
    std::vector<std::string> order;
    // Children that are not in the list are skipped and the order of the rest is kept, so a scene
    // may hold other nodes without upsetting the comparison.
    for (vz::Node* c : s->get_children())
      if (std::find(names.begin(), names.end(), c->get_name()) != names.end()) order.push_back(c->get_name());
    EXPECT_EQ(order, names);
    auto data = game::ShipSystemsData::get_by_ship_id(id);
    ASSERT_TRUE(s->ship_systems_data);
    EXPECT_EQ(s->ship_systems_data->ship_id, id);
    EXPECT_EQ(static_cast<int>(s->engine_system->get_all_engines().size()), data->engine_count);
    // The top engine speed depends on the engine type: 8000 scaled by its thrust rating. The idle
    // speed below is 800 for these ships whatever the rating.
    EXPECT_FLOAT_EQ(s->get_max_engine_rpm(),
                    8000.0f * game::EngineDefinition::get_by_type(data->primary_engine_type)->thrust_rating);
    EXPECT_FLOAT_EQ(s->engine_system->get_idle_rpm(), 800.0f);
    EXPECT_FLOAT_EQ(s->structural_system->get_max_integrity(), 400.0f);
    EXPECT_EQ(s->structural_system->ship(), s);
    EXPECT_EQ(s->alert_system->ship(), s);
    EXPECT_EQ(s->autopilot_system->ship.get(), s);
    EXPECT_EQ(s->script_manager->ship.get(), s);
    EXPECT_EQ(s->init_system->ship(), s);
    EXPECT_EQ(s->init_system->ship_systems(), s->ship_systems_data);
    // The start-up must drive the very same lights and failure manager that the ship holds, so the
    // pointers are compared and not just checked for presence.
    EXPECT_EQ(s->init_system->nav_lights.get(), s->nav_lights.get());
    EXPECT_EQ(s->init_system->failure_manager.get(), s->failure_manager.get());
    EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::DOCKED);
  }

  // Without a record: two engines, the default speeds, and a start-up that
  // cannot begin; a system the scene brings is the one wired.
  auto bare = std::make_unique<BaseShip>("Bare");
  // Added before the ship enters the tree, so that it is there to be picked up; the comparison
  // below shows that the ship adopts it and does not replace it.
  auto* own = bare->add_child(std::make_unique<EngineSystem>());
  BaseShip* s = tree.get_root()->add_child(std::move(bare));
  EXPECT_EQ(s->engine_system.get(), own);
  EXPECT_EQ(s->engine_system->get_all_engines().size(), 2u);
  EXPECT_FLOAT_EQ(s->get_max_engine_rpm(), 8000.0f);
  EXPECT_EQ(s->ship_systems_data, nullptr);
  s->start_initialization();
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::DOCKED);
}

TEST_F(DockingTest, StartUpThroughTheSystemsLightsTheShipAndReadiesItsEngines) {
  BaseShip* s = docked();
  EXPECT_EQ(s->nav_lights->get_state(), NavigationLightSystem::OFF);
  // Switched off on purpose before the start-up, so that ONLINE at the end can only come from the
  // start-up turning the engine back on.
  s->engine_system->set_engine_power(0, false);
  bool lights_before_ready = false, idle_target_before_ready = false;
  s->init_system->system_ready.connect(s, [&](System sys) {
    // Each reaction has happened by the next system's ready, long before the end.
    if (sys == System::FUEL_SYSTEM) lights_before_ready = s->nav_lights->get_state() == NavigationLightSystem::ACTIVE;
    // Reads the target speed and not the actual one. While docked the target goes to the idle 800,
    // yet the engine speed itself stays at 0, as checked further down.
    if (sys == System::COOLING) idle_target_before_ready = s->engine_system->get_target_rpm() == 800.0f;
  });
  // A failed system does not stop the sequence: the radar fails its roll and the ship still
  // becomes initialized.
  start_up(s, System::RADAR);
  EXPECT_TRUE(lights_before_ready);
  EXPECT_TRUE(idle_target_before_ready);
  ASSERT_TRUE(s->is_initialized);
  EXPECT_TRUE(s->is_docked);
  EXPECT_FLOAT_EQ(s->get_engine_rpm(), 0.0f);  // the docked tick does not run the engines
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::READY);
  // The failed radar is reported as destroyed; the engine switched off runs again.
  EXPECT_FLOAT_EQ(s->failure_manager->get_system_health(System::RADAR), 0.0f);
  EXPECT_FLOAT_EQ(s->failure_manager->get_system_health(System::WEAPONS), 1.0f);
  EXPECT_EQ(s->engine_system->get_engine_status(0)->status, EngineSystem::ONLINE);
}

TEST_F(DockingTest, UndockIsRefusedUntilStartUpThenSpinsUpAndLeavesUnderGrace) {
  FakeEngineSound* sound = nullptr;
  BaseShip* s = docked(&sound);
  // Before the start-up a request is turned down with a warning, in contrast to the silent refusal
  // of a ship already in flight at the end of this test.
  EXPECT_FALSE(s->request_undock());
  ASSERT_FALSE(tree.os().warnings().empty());
  EXPECT_EQ(tree.os().warnings().back(), "Cannot undock: Ship not initialized");
  start_up(s);
  ASSERT_TRUE(s->is_initialized);
  const glm::vec3 at_slot = s->get_global_position();

  ASSERT_TRUE(s->request_undock());
  EXPECT_FALSE(s->request_undock());  // one undock at a time
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::LAUNCHING);
  EXPECT_EQ(s->nav_lights->get_state(), NavigationLightSystem::ACTIVE);
  EXPECT_EQ(sound->once, std::vector{game::EngineSoundPlayer::Recording::STARTUP});
  EXPECT_GE(sound->stops, 1);
  EXPECT_EQ(s->engine_audio_state, BaseShip::EngineAudioState::STARTUP);
  run(1.0);
  // The spin-up climbs to the idle 800 over two seconds, so one second gives about 400. One tick
  // is worth about 6.7 rpm, which makes the tolerance roughly two ticks.
  EXPECT_NEAR(s->get_engine_rpm(), 400.0f, 15.0f);
  // Now at 1.95 s, just short of the two seconds, so the ship must still be held. The next 0.1 s
  // crosses the limit.
  run(0.95);
  EXPECT_TRUE(s->is_docked);
  EXPECT_EQ(station->undocked, 0);
  run(0.1);
  ASSERT_FALSE(s->is_docked);
  EXPECT_FLOAT_EQ(s->get_engine_rpm(), 800.0f);
  EXPECT_EQ(station->undocked, 1);
  EXPECT_EQ(s->docked_at_station.get(), nullptr);
  // 12 units of slot offset plus a 5-unit push. Together with the next check this fixes the
  // direction too: a 5-unit move makes the distance 17 only if it points straight away from the
  // station.
  EXPECT_NEAR(glm::length(s->get_global_position() - station->get_global_position()), 17.0f, 1e-3f);
  EXPECT_NEAR(glm::length(s->get_global_position() - at_slot), 5.0f, 1e-3f);
  EXPECT_FLOAT_EQ(glm::length(s->physics->velocity), 0.0f);
  // The grace starts at 10 seconds on release, and only a few ticks have passed since then.
  EXPECT_GT(s->_undock_grace_timer, 9.9f);
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::ACTIVE);
  EXPECT_EQ(sound->played.back(), game::EngineSoundPlayer::Recording::LAUNCH);
  EXPECT_FLOAT_EQ(sound->volume_db, -3.0f);
  const float energy = s->energy->current_energy;
  s->take_damage(100.0f, 7);
  // No tick runs between the reading and the hit, so recharge cannot hide lost energy: equal
  // values mean the grace blocked the damage.
  EXPECT_FLOAT_EQ(s->energy->current_energy, energy);
  const std::size_t warnings = tree.os().warnings().size();
  EXPECT_FALSE(s->request_undock());  // undocked: refused without a word
  EXPECT_EQ(tree.os().warnings().size(), warnings);
}

TEST_F(DockingTest, AShipOnTheStationsCentreLeavesAlongPlusZ) {
  // With the ship exactly on the centre, the vector from station to ship has no length and gives
  // no direction to leave in. The ship must then fall back to +Z and still move the usual 5 units.
  station->slot = glm::vec3(0.0f);
  BaseShip* s = docked();
  start_up(s);
  ASSERT_TRUE(s->request_undock());
  run(2.1);
  ASSERT_FALSE(s->is_docked);
  const glm::vec3 d = s->get_global_position() - station->get_global_position();
  EXPECT_NEAR(d.x, 0.0f, 1e-4f);
  EXPECT_NEAR(d.z, 5.0f, 1e-4f);
}

TEST_F(DockingTest, TheLaunchPromptDuringTheSpinUpReleasesTheShipOnce) {
  FakeEngineSound* sound = nullptr;
  BaseShip* s = docked(&sound);
  start_up(s);
  ASSERT_TRUE(s->request_undock());
  // Halfway through the two-second spin-up, so its end is still pending when the prompt releases
  // the ship.
  run(1.0);
  auto* prompt = tree.get_root()->add_child(std::make_unique<game::DockedStartupUI>());
  prompt->initialize(s);
  prompt->_on_launch_pressed();
  ASSERT_FALSE(s->is_docked);
  EXPECT_EQ(station->undocked, 1);
  const glm::vec3 released_at = s->get_global_position();
  // A known speed makes a second release visible, since releasing a ship sets its velocity to zero
  // and moves it by 5 units.
  s->physics->velocity = {0.0f, 0.0f, -30.0f};
  run(1.5);
  // The spin-up's end found the ship gone: it only told the start-up.
  EXPECT_EQ(station->undocked, 1);
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::ACTIVE);
  // Only the prompt's release may start the timer. Had the end of the spin-up, about one second
  // later, started it again, it would read near 9.5 and not 8.5.
  EXPECT_NEAR(s->_undock_grace_timer, 10.0f - 1.5f, 0.05f);
  // Free flight at 30 units per second for 1.5 s covers 45 units, with no extra push added on the
  // way.
  EXPECT_NEAR(glm::length(s->get_global_position() - released_at), 45.0f, 1.0f);
  EXPECT_NEAR(s->physics->velocity.z, -30.0f, 1.0f);
  // No launch recording, and the flight sound follows the throttle again.
  EXPECT_EQ(std::count(sound->played.begin(), sound->played.end(), game::EngineSoundPlayer::Recording::LAUNCH), 0);
  s->input_thrust = 1.0f;
  run(0.5);
  EXPECT_EQ(s->engine_audio_state, BaseShip::EngineAudioState::FLY);
  s->input_thrust = 0.0f;
  // The thrust above changed the velocity, so it is set again to give the next check a known
  // starting value.
  s->physics->velocity = {0.0f, 0.0f, -30.0f};
  // A release of a ship in flight does nothing.
  s->launch_from_dock();
  EXPECT_NEAR(s->physics->velocity.z, -30.0f, 1.0f);
  // 1.5 s and 0.5 s of flight have passed since the only release, and the extra launch call must
  // not refill the timer.
  EXPECT_NEAR(s->_undock_grace_timer, 10.0f - 2.0f, 0.05f);
  EXPECT_EQ(station->undocked, 1);
}

TEST_F(DockingTest, EngineSpeedInFlightAndDockingAgainResetsTheStartUp) {
  BaseShip* s = docked();
  start_up(s);
  s->input_thrust = 1.0f;
  run(0.5);
  EXPECT_FLOAT_EQ(s->get_engine_rpm(), 0.0f);  // docked: the thrust command moves nothing
  ASSERT_TRUE(s->request_undock());
  run(2.05);
  ASSERT_FALSE(s->is_docked);
  struct Step {
    float thrust;
    double seconds;
    float rpm;
  };
  // Each step starts from the speed the previous one reached. Full thrust takes the engine from
  // 800 to 8000 in 2.4 s, which is 3000 rpm per second; reverse thrust settles at 480, below idle,
  // and no thrust returns to 800.
  for (const Step& st : {Step{1.0f, 2.4, 8000.0f}, Step{-1.0f, 3.0, 480.0f}, Step{0.0f, 1.0, 800.0f}}) {
    SCOPED_TRACE(st.thrust);
    s->input_thrust = st.thrust;
    // Two spare ticks keep rounding at the tick boundary from ending the run just short of the
    // target speed.
    run(st.seconds + 2 * TICK);
    EXPECT_NEAR(s->get_engine_rpm(), st.rpm, 1.0f);
  }
  s->input_thrust = 1.0f;
  run(0.2);
  // From idle, 0.2 s at 3000 rpm per second gives 800 + 600 = 1400 rpm. Dividing by 80 turns that
  // into a percentage of 8000, or 17.5.
  EXPECT_NEAR(s->get_rpm_percentage(), 1400.0f / 80.0f, 1.0f);

  // Docks straight from flight with the engines turning. Both the current and the target speed
  // must drop to zero, and the start-up must go back to its beginning, so the undock request at
  // the end is refused.
  station->dock_ship(s);
  EXPECT_TRUE(s->is_docked);
  EXPECT_FALSE(s->is_initialized);
  EXPECT_FLOAT_EQ(s->get_engine_rpm(), 0.0f);
  EXPECT_FLOAT_EQ(s->engine_system->get_target_rpm(), 0.0f);
  EXPECT_EQ(s->nav_lights->get_state(), NavigationLightSystem::OFF);
  EXPECT_EQ(s->init_system->current_state(), ShipInitializationSystem::DOCKED);
  EXPECT_FLOAT_EQ(s->init_system->get_total_progress(), 0.0f);
  EXPECT_FALSE(s->request_undock());
}

TEST_F(DockingTest, TheSystemsAndTheSpinUpEndWithTheShip) {
  BaseShip* s = docked();
  start_up(s);
  ASSERT_TRUE(s->request_undock());
  // Only a quarter of the spin-up has run, so its completion is still due when the ship is
  // removed.
  run(0.5);
  // These references are copied out of the ship because the ship itself must not be touched after
  // it is freed. They test false once their nodes are gone.
  vz::NodeRef<EngineSystem> engines = s->engine_system;
  vz::NodeRef<ShipInitializationSystem> init = s->init_system;
  vz::NodeRef<game::ShipScriptManager> scripts = s->script_manager;
  s->queue_free();
  // Runs well past the two-second mark, so a spin-up that outlived the ship would have fired by
  // now.
  run(3.0);
  EXPECT_FALSE(engines);
  EXPECT_FALSE(init);
  EXPECT_FALSE(scripts);
  EXPECT_EQ(station->undocked, 0);  // the spin-up never finished
}
