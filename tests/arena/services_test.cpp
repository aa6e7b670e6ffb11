// Docking stations, the arena's play services, prizes and the camera.
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/fallback_prize.h"
#include "scripts/game/local_player_view.h"
#include "scripts/game/ship_initializable.h"
#include "scripts/pickups/prize.h"
#include "scripts/world/docking_station.h"
#include "tests/arena/arena_fixture.h"

using arena_test::ArenaFixture;
using game::Arena;
using game::BaseShip;
using game::DockingStation;

namespace {

// Stations and ships stand directly under the tree root here, so docking is tested without an
// arena choosing the station.
class StationTest : public ArenaFixture {
 public:
  DockingStation* make_station(int slots = 4, glm::vec3 at = {100.0f, 0.0f, -50.0f}) {
    auto st = std::make_unique<DockingStation>();
    // The slot count is set before the station enters the tree, since the slots are read right
    // after. A position off the origin and a yaw of 1 make it visible whether docking adds the
    // position and leaves out the turn.
    st->max_docked_ships = slots;
    st->position = at;
    st->rotation.y = 1.0f;
    return tree.get_root()->add_child(std::move(st));
  }
  BaseShip* loose_ship() { return tree.get_root()->add_child(new_ship()); }
};

TEST_F(StationTest, SlotsFillInOrderRefuseWhenFullAndFreeOnUndock) {
  DockingStation* st = make_station();
  ASSERT_EQ(st->get_docking_slots().size(), 4u);
  const glm::vec3 offsets[] = {{0, 0, 12}, {0, 0, -12}, {12, 0, 0}, {-12, 0, 0}};
  // Each yaw equals atan2(x, z) of the offset with the same index: (12, 0, 0) gives half pi. A
  // docked ship's +z axis thus points away from the station.
  const float yaws[] = {0.0f, glm::pi<float>(), glm::half_pi<float>(), -glm::half_pi<float>()};
  std::vector<BaseShip*> ships;
  int docked_signals = 0;
  st->ship_docked.connect(st, [&](BaseShip*) { ++docked_signals; });
  for (int i = 0; i < 4; ++i) {
    BaseShip* s = loose_ship();
    // Both flags start as the opposite of what docking must leave behind, so the checks below show
    // that dock_ship itself changed them.
    s->is_docked = false;
    s->is_initialized = true;
    ASSERT_TRUE(st->dock_ship(s));
    // Unturned offsets, whatever the station's own yaw.
    EXPECT_NEAR(glm::length(s->get_global_position() - (st->position + offsets[i])), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s->rotation.y, yaws[i]);
    EXPECT_TRUE(s->is_docked);
    EXPECT_FALSE(s->is_initialized);
    EXPECT_EQ(s->docked_at_station.get(), st);
    ships.push_back(s);
  }
  EXPECT_EQ(docked_signals, 4);
  EXPECT_FALSE(st->has_available_dock());
  BaseShip* fifth = loose_ship();
  const glm::vec3 before = fifth->get_global_position();
  // A refusal must have no side effects: the ship stays exactly where it was, and the list of
  // docked ships does not grow.
  EXPECT_FALSE(st->dock_ship(fifth));
  EXPECT_EQ(fifth->get_global_position(), before);
  EXPECT_EQ(st->get_docked_ships().size(), 4u);

  // Undock the second; the next dock takes that slot.
  int undocked = 0;
  st->ship_undocked.connect(st, [&](BaseShip*) { ++undocked; });
  st->undock_ship(ships[1]);
  EXPECT_EQ(undocked, 1);
  EXPECT_FALSE(st->get_docking_slots()[1].occupied);
  // Addresses are compared, so the result has to point into the station's own slots and not at a
  // copy.
  EXPECT_EQ(st->get_available_dock(), &st->get_docking_slots()[1]);
  ASSERT_TRUE(st->dock_ship(fifth));
  EXPECT_NEAR(glm::length(fifth->get_global_position() - (st->position + offsets[1])), 0.0f, 1e-3f);

  // A ship never docked here only gets the signal.
  st->undock_ship(ships[1]);
  EXPECT_EQ(undocked, 2);
  EXPECT_EQ(st->get_docked_ships().size(), 4u);
}

TEST_F(StationTest, SlotsBeyondFourReuseThePlacesAndAFreedShipGivesItsSlotBack) {
  // Six slots share four places, so the place is the index modulo 4: slot 4 lands on place 0 and
  // slot 5 on place 1. Ships in such slots stand at the same position, hence the exact comparison.
  DockingStation* st = make_station(6);
  std::vector<BaseShip*> ships;
  for (int i = 0; i < 6; ++i) {
    ships.push_back(loose_ship());
    ASSERT_TRUE(st->dock_ship(ships.back()));
  }
  EXPECT_EQ(ships[4]->get_global_position(), ships[0]->get_global_position());
  EXPECT_EQ(ships[5]->get_global_position(), ships[1]->get_global_position());
  // A ship that leaves the game while docked frees its slot.
  tree.get_root()->remove_child(ships[2]);
  // Nobody calls undock_ship here; the station gets a step to notice that the ship is gone. From
  // here on ships[2] must not be used.
  step(0.1);
  EXPECT_FALSE(st->get_docking_slots()[2].occupied);
  EXPECT_EQ(st->get_docked_ships().size(), 5u);
}

TEST_F(StationTest, DockedShipsAreHealedAtTheRepairRate) {
  DockingStation* st = make_station();
  BaseShip* s = loose_ship();
  ASSERT_TRUE(st->dock_ship(s));
  // Starting from empty, one second of repair shows the rate directly: about 50 energy per second,
  // with a tolerance for frame rounding.
  s->energy->current_energy = 0.0f;
  step(1.0);
  EXPECT_NEAR(s->energy->current_energy, 50.0f, 1.0f);
  s->energy->set_full();
  // Repair goes on for a ship that is already full, and must not push its energy above the
  // effective maximum.
  step(1.0);
  EXPECT_FLOAT_EQ(s->energy->current_energy, s->energy->get_effective_max());
  // Solar panels turn slowly.
  auto* panel = st->get_node_as<vz::Node3D>("SolarPanel_0");
  ASSERT_NE(panel, nullptr);
  // Two separate seconds have been stepped by now, so 0.02 radians means a turn of about 0.01
  // radians per second.
  EXPECT_NEAR(panel->rotation.y, 0.02f, 0.002f);
}

TEST_F(StationTest, LaunchReleasesTheShipFiveUnitsOutAndFreesTheSlot) {
  DockingStation* st = make_station();
  BaseShip* s = loose_ship();
  ASSERT_TRUE(st->dock_ship(s));
  const glm::vec3 parked = s->get_global_position();
  int undocked = 0;
  // Adds one only if the signal carries this very ship, so a signal for another ship would leave
  // the count at 0.
  st->ship_undocked.connect(st, [&](BaseShip* who) { undocked += who == s; });
  s->launch_from_dock();
  EXPECT_EQ(undocked, 1);
  EXPECT_FALSE(s->is_docked);
  EXPECT_TRUE(s->is_initialized);
  EXPECT_NEAR(glm::length(s->get_global_position() - parked), 5.0f, 1e-3f);
  // The distance of 5 alone would also fit a launch into the station. Being farther from it than
  // before shows that the ship went outward.
  EXPECT_GT(glm::length(s->get_global_position() - st->position), glm::length(parked - st->position));
  EXPECT_TRUE(st->has_available_dock());
  EXPECT_TRUE(st->get_docked_ships().empty());
  EXPECT_FALSE(st->get_docking_slots()[0].occupied);
}

// Each test registers scenes or sets features first and calls make_arena afterwards, because the
// arena decides what to build while it is being made.
struct ArenaServicesTest : ArenaFixture {
  // An arena without console or HUD still takes a ship as its local pilot.
  void expect_no_cockpit_yet_a_pilot_binds(Arena* a) {
    EXPECT_EQ(a->get_ship_console(), nullptr);
    EXPECT_EQ(a->get_hud(), nullptr);
    BaseShip* s = free_ship(*a, {10, 0, 10});
    a->set_local_player(s);
    EXPECT_EQ(a->get_local_player(), s);
  }
};

TEST_F(ArenaServicesTest, ShipsDockAtTheirTeamsStationThenAnyFreeOneThenBesideTheFirst) {
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  auto stations = a->get_docking_stations();
  ASSERT_EQ(stations.size(), 2u);
  // With four slots each, A serves team 1 and B team 2. Filling B first and then A leads through
  // all the choices of spawn_ship_docked in order.
  DockingStation* A = stations[0];
  DockingStation* B = stations[1];
  for (int i = 0; i < 4; ++i) {
    auto ship = new_ship();
    // The raw pointer is taken before the call because a successful spawn moves the ship out of
    // the unique_ptr and leaves it null.
    BaseShip* raw = ship.get();
    ASSERT_TRUE(a->spawn_ship_docked(ship, 2));
    EXPECT_EQ(ship, nullptr);
    EXPECT_EQ(raw->get_parent(), a->get_node("Players"));
    EXPECT_EQ(raw->docked_at_station.get(), B);
    EXPECT_TRUE(raw->is_docked);
    ASSERT_NE(raw->energy, nullptr);  // set up before it docked
  }
  // B is full: a team-2 ship goes to A.
  auto ship = new_ship();
  BaseShip* raw = ship.get();
  ASSERT_TRUE(a->spawn_ship_docked(ship, 2));
  EXPECT_EQ(raw->docked_at_station.get(), A);
  // A already holds one ship of team 2, so three more fill its four slots, and all eight in the
  // arena are taken.
  for (int i = 0; i < 3; ++i) {
    auto s = new_ship();
    ASSERT_TRUE(a->spawn_ship_docked(s, 1));
  }
  // Every slot taken: placed free beside the first station, ready to fly.
  auto extra = new_ship();
  BaseShip* free_one = extra.get();
  // The call still reports success although the ship is not docked. Callers that need to know the
  // difference have to look at is_docked.
  EXPECT_TRUE(a->spawn_ship_docked(extra, 1));
  EXPECT_FALSE(free_one->is_docked);
  EXPECT_TRUE(free_one->is_initialized);
  EXPECT_EQ(free_one->docked_at_station.get(), nullptr);
  EXPECT_NEAR(glm::length(free_one->get_global_position() - (A->get_global_position() + glm::vec3(0, -20, 50))), 0.0f,
              1e-3f);
  // A crowd spawned at once gets a spot each, never inside another ship.
  std::vector<glm::vec3> spots{free_one->get_global_position()};
  for (int i = 0; i < 120; ++i) {
    auto s = new_ship();
    BaseShip* r = s.get();
    // Alternating teams shows that both overflow into the same set of spots. The position is
    // recorded right after the spawn, before any step could move the ship.
    ASSERT_TRUE(a->spawn_ship_docked(s, 1 + i % 2));
    spots.push_back(r->get_global_position());
  }
  // Starts above any real distance, then takes the smallest over all 7260 pairs of the 121 spots.
  float closest = 1e9f;
  for (std::size_t i = 0; i < spots.size(); ++i)
    for (std::size_t j = i + 1; j < spots.size(); ++j) closest = std::min(closest, glm::length(spots[i] - spots[j]));
  EXPECT_GE(closest, DockingStation::OVERFLOW_SPACING - 1e-3f);
  // With no slot left anywhere, team 2 gets the first station and not its own.
  EXPECT_EQ(a->get_docking_station_for_team(2), A);

  EXPECT_EQ(a->get_nearest_station(B->get_global_position() + glm::vec3(1, 0, 0)), B);
  auto order = a->get_stations_nearest_first(B->get_global_position());
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], B);
}

TEST_F(ArenaServicesTest, AnArenaWithoutStationsRefusesWithAWarning) {
  // The callback lowers the count early enough that the arena builds no station at all.
  Arena* a = make_arena("scenes/game/arena", [](Arena& x) { x.num_space_stations = 0; });
  auto ship = new_ship();
  EXPECT_FALSE(a->spawn_ship_docked(ship, 1));
  // On refusal the caller keeps ownership. That matters here because the same ship is then handed
  // to add_player.
  ASSERT_NE(ship, nullptr);
  ASSERT_FALSE(tree.os().warnings().empty());
  EXPECT_EQ(tree.os().warnings().back(), "No docking station available for spawning");
  BaseShip* added = a->add_player(std::move(ship));
  EXPECT_EQ(added->get_parent(), a->get_node("Players"));
}

TEST_F(ArenaServicesTest, SpawnPointsPickAmongTheTeamsMarkers) {
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  for (int team : {1, 2, 0}) {
    SCOPED_TRACE(team);
    // A third of 8000 is 2666.67, negative for team 1 only. Team 0 therefore draws from the same
    // side as team 2.
    const float x = (team == 1 ? -1.0f : 1.0f) * 8000.0f / 3.0f;
    std::set<float> zs;
    // Picks are random, so many draws are needed to see all eight markers. If they are equally
    // likely, the chance that 200 draws miss one is about 2 in 100 billion. Markers repeat the
    // same float, so the set counts them exactly.
    for (int i = 0; i < 200; ++i) {
      glm::vec3 p = a->get_spawn_point(team);
      EXPECT_FLOAT_EQ(p.x, x);
      EXPECT_LT(std::abs(p.z), 4000.0f);
      zs.insert(p.z);
    }
    EXPECT_EQ(zs.size(), 8u);
  }
}

// One type can play the console, the HUD and the prompt because it implements both interfaces. The
// two counters tell which interface the arena called, while the ship field keeps the last ship
// from either.
struct Probe : vz::Node, game::ShipInitializable, game::LocalPlayerView {
  explicit Probe(std::string name) : vz::Node(std::move(name)) {}
  void initialize(BaseShip* s) override { ++initialized, ship = s; }
  void set_local_player(BaseShip* s) override { ++bound, ship = s; }
  int initialized = 0, bound = 0;
  BaseShip* ship = nullptr;
};

TEST_F(ArenaServicesTest, LocalPlayerBindsConsoleHudAndOneLaunchPrompt) {
  // The factories have to be registered before make_arena, which creates the console and the HUD.
  // The prompt comes only with a local player.
  tree.scenes().add("scenes/ui/ship_console", [] { return std::make_unique<Probe>("ShipConsole"); });
  tree.scenes().add("scenes/game/hud", [] { return std::make_unique<Probe>("HUD"); });
  tree.scenes().add("scenes/ui/docked_startup_ui", [] { return std::make_unique<Probe>("DockedStartupUI"); });
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  auto* console = dynamic_cast<Probe*>(a->get_ship_console());
  auto* hud = dynamic_cast<Probe*>(a->get_hud());
  ASSERT_NE(console, nullptr);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(console->initialized + hud->bound, 0);  // unbound until a ship comes

  auto ship = new_ship();
  BaseShip* raw = ship.get();
  ASSERT_TRUE(a->spawn_ship_docked(ship, 1));
  a->set_local_player(raw);
  EXPECT_EQ(a->get_local_player(), raw);
  EXPECT_EQ(console->ship, raw);
  EXPECT_EQ(hud->ship, raw);
  auto* prompt = dynamic_cast<Probe*>(a->get_launch_prompt());
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->ship, raw);
  EXPECT_EQ(prompt->get_parent(), a);
  // A second binding replaces the prompt instead of stacking one more.
  a->set_local_player(raw);
  int prompts = 0;
  // No step runs after the second binding, so the old prompt must already be out of the arena's
  // children. Each match adds one to the count.
  for (vz::Node* c : a->get_children()) prompts += c->get_name() == "DockedStartupUI";
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(console->initialized, 2);

  // Clearing the player does not hand a null ship to the console, so its count stays at the two
  // earlier bindings.
  a->set_local_player(nullptr);
  EXPECT_EQ(a->get_local_player(), nullptr);
  EXPECT_EQ(console->initialized, 2);
}

TEST_F(ArenaServicesTest, ADedicatedServerBuildsNoCockpit) {
  tree.scenes().add("scenes/ui/ship_console", [] { return std::make_unique<Probe>("ShipConsole"); });
  tree.scenes().add("scenes/game/hud", [] { return std::make_unique<Probe>("HUD"); });
  // The scenes above are registered on purpose: the missing console and HUD can then only be due
  // to this feature.
  tree.os().set_feature("dedicated_server");
  expect_no_cockpit_yet_a_pilot_binds(make_arena("scenes/game/arenas/arena_01"));
}

TEST_F(ArenaServicesTest, WithoutConsoleHudOrPromptScenesBindingOnlyKeepsTheShip) {
  // A build without the in-flight interface.
  tree.scenes().add("scenes/game/hud", nullptr);
  tree.scenes().add("scenes/ui/docked_startup_ui", nullptr);
  tree.scenes().add("scenes/ui/ship_console", nullptr);
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  expect_no_cockpit_yet_a_pilot_binds(a);
  EXPECT_EQ(a->get_launch_prompt(), nullptr);
  // With no prompt to launch it, a docked ship is released so it can fly.
  auto ship = new_ship();
  BaseShip* docked = ship.get();
  ASSERT_TRUE(a->spawn_ship_docked(ship, 1));
  ASSERT_TRUE(docked->is_docked);
  // The ship is launched inside this call, so it is free without any step in between.
  a->set_local_player(docked);
  EXPECT_FALSE(docked->is_docked);
}

TEST_F(ArenaServicesTest, PrizesStartAtTenComeEveryEightSecondsAndStopAtTheCap) {
  Arena* a = make_arena("scenes/game/arena", [](Arena& x) { x.arena_size = {8000.0f, 8000.0f}; });
  // The spawner counts frame time; coarse frames keep the test quick.
  auto step = [this](double s) { testing_support::step_for(tree, s, 0.5); };
  vz::Node* box = a->get_node("GameElements/Prizes");
  ASSERT_EQ(box->get_child_count(), 10);
  int signalled = 0;
  a->prize_spawned.connect(a, [&](vz::Node*) { ++signalled; });
  // Frames of 0.5 s add up without rounding error, so 7.5 s ends one frame before the spawn and
  // the next frame completes exactly 8 s.
  step(7.5);
  EXPECT_EQ(box->get_child_count(), 10);
  step(0.5);
  EXPECT_EQ(box->get_child_count(), 11);
  EXPECT_EQ(signalled, 1);
  for (vz::Node* p : box->get_children()) {
    auto* n3 = dynamic_cast<vz::Node3D*>(p);
    // Half of the 8000 arena less a margin of 100 keeps prizes within 3900 of the centre on x and
    // z.
    EXPECT_LE(std::abs(n3->position.x), 4000.0f - 100.0f);
    EXPECT_LE(std::abs(n3->position.y), 10.0f);
    EXPECT_LE(std::abs(n3->position.z), 4000.0f - 100.0f);
  }
  while (box->get_child_count() < a->max_prizes) a->spawn_prize();
  // At the cap the call returns null and adds nothing. The following 16.5 s cover two more spawn
  // times, and the count must stay at 50.
  EXPECT_EQ(a->spawn_prize(), nullptr);
  step(16.5);
  EXPECT_EQ(box->get_child_count(), 50);
}

TEST(FallbackPrizeKinds, RollsWalkTheWeightTable) {
  // 29 and 30, like 44 and 45, lie on either side of a limit, so an off-by-one in the running sum
  // would show: 29 is still energy, 30 already bullet_upgrade.
  const std::pair<int, const char*> rolls[] = {{0, "energy"},        {29, "energy"},     {30, "bullet_upgrade"},
                                               {44, "bullet_upgrade"}, {45, "bomb_upgrade"}, {60, "burst"},
                                               {70, "thor"},           {75, "repel"},        {85, "mine"},
                                               {95, "full_energy"},    {99, "full_energy"}};
  for (auto [roll, kind] : rolls) EXPECT_EQ(game::FallbackPrize::kind_for_roll(roll), kind) << roll;
}

TEST_F(ArenaServicesTest, WithoutAPrizeSceneAFallbackPrizeIsCollectedByTheShipThatTouchesIt) {
  // Removed before the arena is made, so that no prize of the regular kind can be created.
  tree.scenes().remove(game::Prize::SCENE);
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  auto* prize = dynamic_cast<vz::Node3D*>(a->spawn_prize());
  ASSERT_NE(dynamic_cast<game::FallbackPrize*>(prize), nullptr);
  EXPECT_TRUE(prize->is_in_group("prizes"));
  // This reference turns false once the node is freed, whereas a raw pointer could not be tested
  // after the pickup.
  auto prize_ref = prize->ref<vz::Node3D>();
  BaseShip* s = free_ship(*a, prize->get_global_position());
  const int bounty = s->bounty;
  step(0.1);
  EXPECT_EQ(s->bounty, bounty + 1);
  EXPECT_FALSE(prize_ref);
}

// Input goes in as events through the tree's input system, so the arena's own event handling is
// tested along with the camera.
class CameraTest : public ArenaFixture {
 public:
  void press(vz::MouseButton b, bool down) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::MOUSE_BUTTON;
    e.button = b;
    e.pressed = down;
    tree.input().parse_input_event(e);
  }
  void move(glm::vec2 rel) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::MOUSE_MOTION;
    e.relative = rel;
    tree.input().parse_input_event(e);
  }
  void wheel(bool up, int times) {
    // A notch is a press event without a release.
    for (int i = 0; i < times; ++i) press(up ? vz::MouseButton::WHEEL_UP : vz::MouseButton::WHEEL_DOWN, true);
  }
};

TEST_F(CameraTest, HeightFollowsShipAndZoomWithinItsLimits) {
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  struct Case {
    float ship_y;
    int wheel;  // + out, - in
    float height;
  };
  // The camera starts 200 above the ship, and zoom may add from -100 to +200. The sum is then held
  // between 80 and 500: 200 + 200 + 200 = 600 becomes 500, and -100 + 200 - 100 = 0 becomes 80.
  const Case cases[] = {{0, 0, 200}, {0, -10, 100}, {0, 20, 400}, {200, 20, 500}, {-100, -10, 80}};
  for (const Case& c : cases) {
    // The zoom offset carries over from case to case, so each one starts from zero.
    a->_camera_zoom_offset = 0.0f;
    wheel(c.wheel < 0, std::abs(c.wheel));
    EXPECT_FLOAT_EQ(a->camera_height(c.ship_y), c.height) << c.ship_y << " " << c.wheel;
  }
}

TEST_F(CameraTest, CameraFollowsTheLocalShipLooksDownAndFreeLookSnapsBack) {
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  vz::Camera3D* cam = a->get_camera();
  ASSERT_NE(cam, nullptr);
  const glm::vec3 start = cam->get_global_position();
  step(0.1);
  EXPECT_EQ(cam->get_global_position(), start);  // no ship: the map's place

  BaseShip* s = free_ship(*a, {300.0f, 0.0f, -700.0f});
  a->set_local_player(s);
  // A single frame is enough because the camera jumps to its place without easing. The ship's
  // position is read after the step, so any move during that frame is included.
  step(1.0 / 60.0);
  glm::vec3 at = s->get_global_position();
  EXPECT_NEAR(glm::length(cam->get_global_position() - (at + glm::vec3(0, 200, 0))), 0.0f, 1e-3f);
  EXPECT_NEAR(cam->rotation.x, -glm::half_pi<float>(), 1e-6f);
  EXPECT_FLOAT_EQ(cam->rotation.y, 0.0f);

  s->set_global_position({-1000.0f, 0.0f, 1200.0f});
  // Three notches inward lower the camera by 20 each, from 200 to 140, which is still within the
  // zoom limit.
  wheel(true, 3);
  step(1.0 / 60.0);
  at = s->get_global_position();
  EXPECT_NEAR(glm::length(cam->get_global_position() - (at + glm::vec3(0, 140, 0))), 0.0f, 1e-2f);

  // A 1000-pixel drag with the right button moves the view 500, not 1500.
  press(vz::MouseButton::RIGHT, true);
  // Ten moves of 100 pixels give an offset of 500, or half a unit per pixel.
  for (int i = 0; i < 10; ++i) move({100.0f, 0.0f});
  EXPECT_TRUE(a->free_look_active);
  EXPECT_NEAR(a->free_look_offset.x, 500.0f, 1e-3f);
  step(1.0 / 60.0);
  at = s->get_global_position();
  EXPECT_NEAR(cam->get_global_position().x, at.x + 500.0f, 1e-2f);
  press(vz::MouseButton::RIGHT, false);
  // Releasing the button clears the offset at once, before any frame runs; the camera itself
  // returns with the next step.
  EXPECT_EQ(a->free_look_offset, glm::vec3(0.0f));
  step(1.0 / 60.0);
  at = s->get_global_position();
  EXPECT_NEAR(cam->get_global_position().x, at.x, 1e-2f);

  // The ship gone: the camera stays where it was.
  const glm::vec3 last = cam->get_global_position();
  // queue_free only marks the ship, so a step is needed before it is gone. The arena must then
  // report no local player rather than a dangling pointer.
  s->queue_free();
  step(0.1);
  EXPECT_EQ(a->get_local_player(), nullptr);
  EXPECT_EQ(cam->get_global_position(), last);
}

}  // namespace
