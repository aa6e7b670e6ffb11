/*
 * Drives a BaseShip through a real SceneTree and checks how it builds itself, flies, fires, takes
 * damage, dies, respawns, collects prizes and exchanges network records. Ships enter the tree in
 * one of two states: flying() hands back one already free of its dock, while from_scene() leaves
 * it docked until launch_from_dock(). Health is the energy pool, so damage, weapon prices, cloak
 * and shield upkeep all draw on the same number. Timers advance as a test steps the tree, so
 * durations are checked by counting ticks. Signals are captured in local variables, and small
 * fakes stand in for the station, the game manager and the script manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/particles3d.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/station_services.h"
#include "scripts/main/input_actions.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/game_mode_query.h"
#include "scripts/ships/script_run_state.h"
#include "scripts/ships/ship_scenes.h"
#include "tests/support/fake_audio.h"

using game::BaseShip;
using game::EnergySystem;
using game::ShipData;
using game::ShipPhysics;

namespace {

// One step in seconds. Sixty ticks make a second, so a 3 second timer takes about 180 of them.
constexpr double TICK = 1.0 / 60.0;

// A dock with a limited number of slots. Joining the "stations" group is what lets a respawning
// ship find it, and the ship then calls it through StationServices.
class FakeStation : public vz::Node3D, public game::StationServices {
 public:
  explicit FakeStation(int slots, std::string name = "Station") : vz::Node3D(std::move(name)), free(slots) {
    add_to_group("stations");
  }
  int free;
  int undocked = 0;
  // Returns false when no slot is left, without touching the ship. Otherwise it takes a slot and
  // places the ship 12 units along +z before telling it that it is docked: a station at (-100, 0,
  // 0) leaves the ship at (-100, 0, 12).
  bool dock_ship(BaseShip* ship) override {
    if (free <= 0) return false;
    --free;
    ship->set_global_position(get_global_position() + glm::vec3(0, 0, 12));
    ship->dock_at_station(this);
    return true;
  }
  // Gives the slot back and counts the call, so a test can tell that a launch released its
  // station.
  void undock_ship(BaseShip*) override {
    ++free;
    ++undocked;
  }
};

using testing_support::FakeAudio;

// Answers the exploration mode question from a plain flag. The respawn test only adds it to the
// root, so the ship has to find it in the tree by itself.
class FakeGameManager : public vz::Node, public game::GameModeQuery {
 public:
  FakeGameManager() : vz::Node("GameManager") {}
  bool exploration = false;
  bool is_exploration_mode() const override { return exploration; }
};

// One emission of weapon_fired. The fields follow the signal's argument order, so listeners can
// fill it with a braced list.
struct Shot {
  std::string type;
  glm::vec3 pos, dir;
};

// gtest builds a new fixture for each test, so ships, pressed keys and stations never carry over
// from one test to the next. The tree owns the ships; the raw pointers the helpers return are good
// only until the node is freed.
class ShipTest : public ::testing::Test {
 protected:
  vz::SceneTree tree;
  // Tests press actions by name and from_scene() looks up scene paths, so both sets of names have
  // to be registered before a test body runs.
  void SetUp() override {
    game::add_default_input_actions(tree.input());
    game::register_ship_scenes(tree.scenes());
  }
  // A flying ship, undocked and past its grace.
  BaseShip* flying(int id = 1, bool with_record = true, glm::vec3 pos = {0, 0, 0}) {
    // The name comes from the number of children under the root, so the first ship in an empty
    // tree is "Ship0".
    auto s = std::make_unique<BaseShip>("Ship" + std::to_string(tree.get_root()->get_child_count()));
    s->ship_id = id;
    // The record must be in place before add_child(), because the ship builds its model and energy
    // pool from it on entering the tree. Without a record it still works, but has no levels to
    // fall back to when a "super" prize ends.
    if (with_record) s->ship_data = ShipData::get_by_id(id);
    s->position = pos;
    s->is_docked = false;
    s->is_initialized = true;
    return tree.get_root()->add_child(std::move(s));
  }
  // Instantiates a registered scene and adds it to the root. Returns null if the scene's root is
  // not a BaseShip, which callers can assert on.
  BaseShip* from_scene(const std::string& path) {
    auto node = tree.scenes().instantiate(path);
    auto* ship = dynamic_cast<BaseShip*>(node.get());
    if (!ship) return nullptr;
    // Ownership is given up here so that the same pointer can be wrapped as a BaseShip; two owners
    // would delete the ship twice. When the cast fails, node still owns the object and frees it.
    node.release();
    return tree.get_root()->add_child(std::unique_ptr<BaseShip>(ship));
  }
  // Takes n separate steps rather than one long one, so work done per step, such as upkeep and
  // timers, runs n times.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tree.step(TICK);
  }
};

}  // namespace

// The flight model and energy pool are created on entering the tree, so both are null before that.
// Health then reads as 100, and firing or being hit must return without using either pointer.
TEST_F(ShipTest, OutsideTheTreeThereIsNoFlightModelOrPool) {
  BaseShip s;
  EXPECT_FALSE(s.physics);
  EXPECT_FALSE(s.energy);
  EXPECT_FLOAT_EQ(s.current_health(), 100.0f);
  s.fire_bullet();  // nothing to pay with: nothing happens
  s.take_damage(50, 3);
  EXPECT_TRUE(s.is_alive);
}

TEST_F(ShipTest, EnteringTheTreeBuildsChildrenShapeAndGroup) {
  BaseShip* s = flying(8);
  for (const char* name : {"ShipMesh", "EngineTrail", "ShieldEffect", "CloakEffect", "ThrustAudio", "WeaponAudio",
                           "ShipLight", "CollisionShape"})
    EXPECT_TRUE(s->find_child(name, false)) << name;
  ASSERT_TRUE(s->mesh);
  // With its record the ship shows its type's model instead of the box.
  EXPECT_FALSE(s->mesh->mesh);
  EXPECT_GT(s->mesh->get_child_count(), 0);
  EXPECT_EQ(s->mesh->scale, glm::vec3(1.8f));
  EXPECT_FALSE(s->shield_effect->visible);
  EXPECT_EQ(s->trail->amount, 30);
  EXPECT_EQ(s->trail->position, glm::vec3(0, 0, 4));
  EXPECT_EQ(glm::vec3(s->trail->color_ramp[0].second), glm::vec3(0, 0, 0.545f));  // the Shark's trail
  auto* shape = dynamic_cast<vz::CollisionShape*>(s->find_child("CollisionShape", false));
  EXPECT_EQ(shape->shape.kind, vz::Shape::Kind::BOX);
  // The size is scaled per axis: (4 * 5.5, 2 * 4, 7 * 6) gives a box of (22, 8, 42).
  EXPECT_EQ(shape->shape.size, glm::vec3(4, 2, 7) * glm::vec3(5.5f, 4.0f, 6.0f));
  EXPECT_EQ(s->collision_layer, 1u);
  EXPECT_EQ(s->collision_mask, 7u);
  EXPECT_TRUE(s->is_in_group("ships"));
  EXPECT_EQ(s->mine_count, 3);
  EXPECT_TRUE(s->has_repel);
  // This figure comes from the Shark's record. The custom ship below has no record and gets 1000
  // instead.
  EXPECT_FLOAT_EQ(s->energy->current_energy, 1100);
  // A child the scene supplies is kept.
  auto custom = std::make_unique<BaseShip>("Custom");
  auto mesh = std::make_unique<vz::MeshInstance>("ShipMesh");
  auto* mesh_ptr = mesh.get();
  // The mesh is attached before the ship enters the tree, since that is when the ship looks for
  // its children by name. A later child would come after the ship had already built its own
  // "ShipMesh".
  custom->add_child(std::move(mesh));
  auto* c = tree.get_root()->add_child(std::move(custom));
  EXPECT_EQ(c->mesh.get(), mesh_ptr);
  EXPECT_FALSE(c->ship_data);
  EXPECT_FLOAT_EQ(c->energy->current_energy, 1000);
}

// The position in names is the ship id, so this ties together id, scene path, record and collision
// box for ids 0 to 8.
TEST_F(ShipTest, EveryShipSceneCarriesItsRecordAndBox) {
  const char* names[] = {"cadet", "warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"};
  for (int id = 0; id <= 8; ++id) {
    SCOPED_TRACE(names[id]);
    EXPECT_EQ(game::ship_scene_path(id), std::string("scenes/ships/") + names[id]);
    BaseShip* s = from_scene(game::ship_scene_path(id));
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->ship_data);
    EXPECT_EQ(s->ship_data->ship_id, id);
    EXPECT_EQ(s->ship_id, id);
    // Counting the shapes catches a ship that builds a second box on entering the tree beside the
    // one its scene already carries.
    int shapes = 0;
    for (vz::Node* n : s->get_children())
      if (auto* cs = dynamic_cast<vz::CollisionShape*>(n)) {
        ++shapes;
        EXPECT_EQ(cs->shape.size, BaseShip::collision_box_size(id));
      }
    EXPECT_EQ(shapes, 1);
    EXPECT_TRUE(s->is_docked);
  }
  EXPECT_EQ(BaseShip::collision_box_size(1), glm::vec3(20, 10, 35));
}

// While is_docked is set, input, movement and recharge are all skipped, so half a second with
// thrust held changes nothing.
TEST_F(ShipTest, AFreshShipStaysDockedAndInert) {
  BaseShip* s = from_scene("scenes/ships/warbird");
  s->is_local_player = true;
  tree.input().action_press("thrust");
  // The pool is lowered first because recharge could not show on a full one.
  s->energy->current_energy = 10;
  ticks(30);
  EXPECT_EQ(s->position, glm::vec3(0));
  EXPECT_FLOAT_EQ(s->energy->current_energy, 10);  // no recharge while docked
  EXPECT_FLOAT_EQ(s->input_thrust, 0.0f);
}

// Flies a second ShipPhysics by hand beside the ship and compares them after 90 ticks. The
// reference has to rotate, then thrust, then move, in the order the ship does; thrusting first
// would use the previous tick's heading and the two paths would part.
TEST_F(ShipTest, JavelinFliesFromInputActionsAsTheFlightModelSays) {
  BaseShip* s = from_scene("scenes/ships/javelin");
  s->is_local_player = true;
  s->launch_from_dock();
  EXPECT_FALSE(s->is_docked);
  EXPECT_TRUE(s->is_initialized);
  tree.input().action_press("thrust");
  tree.input().action_press("rotate_right");
  ShipPhysics ref;
  glm::vec3 pos = s->position;
  const int N = 90;
  for (int i = 0; i < N; ++i) {
    // The key is released before the step, so ticks 0 to 44 turn and ticks 45 to 89 fly straight.
    // The reference's rot changes at the same index.
    if (i == 45) tree.input().action_release("rotate_right");
    float rot = i < 45 ? 1.0f : 0.0f;
    ref.apply_rotation(float(TICK), rot);
    ref.apply_thrust(float(TICK), 1.0f, 0.0f);
    pos += ref.velocity * float(TICK);
    tree.step(TICK);
  }
  EXPECT_NEAR(glm::length(s->position - pos), 0.0f, 1e-3f);
  EXPECT_NEAR(s->physics->rotation_angle, ref.rotation_angle, 1e-5f);
  // The node's y rotation has the opposite sign to the model's angle: turning right raises
  // rotation_angle and lowers rotation.y.
  EXPECT_NEAR(s->rotation.y, -ref.rotation_angle, 1e-5f);
  EXPECT_FLOAT_EQ(s->input_thrust, 1.0f);
  EXPECT_FLOAT_EQ(s->input_rotation, 0.0f);
  // The ship fires from its bow along its heading.
  std::vector<Shot> shots;
  glm::vec3 ship_at_fire(0.0f);
  s->weapon_fired.connect([&](std::string t, glm::vec3 p, glm::vec3 d) {
    shots.push_back({t, p, d});
    // Read inside the signal, while the ship still stands where it fired. After the step it has
    // already moved on.
    ship_at_fire = s->get_global_position();
  });
  float before = s->energy->current_energy;
  tree.input().action_press("fire_bullet");
  tree.step(TICK);
  tree.step(TICK);  // held: no second shot
  ASSERT_EQ(shots.size(), 1u);
  glm::vec3 fwd = s->physics->get_forward_direction();
  EXPECT_EQ(shots[0].type, "bullet");
  EXPECT_NEAR(glm::length(shots[0].dir - fwd), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(shots[0].pos - (ship_at_fire + fwd * 2.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(ship_at_fire - pos), 0.0f, 1e-3f);  // fired before this tick's move
  // The bound leaves room for some recharge between the shot and the check: 2 * 110 / 60 is about
  // 3.67.
  EXPECT_LT(s->energy->current_energy, before + 2 * 110 * TICK);
  auto flags = s->consume_fire_flags();
  EXPECT_TRUE(flags.bullet);
  EXPECT_FALSE(flags.bomb);
  // Reading the flags clears them, so one shot is reported once and a second call finds nothing.
  EXPECT_FALSE(s->consume_fire_flags().bullet);
}

// With opposite keys held together, thrust beats reverse, left beats right and up beats down. The
// keys also replace the 0.3 written by hand. Once the winners are released, the keys still held
// take over, and reverse gives only half power, -0.5.
TEST_F(ShipTest, LocalInputPrioritiesAndOverwrites) {
  BaseShip* s = flying();
  s->is_local_player = true;
  auto& in = tree.input();
  for (const char* a : {"thrust", "reverse", "rotate_left", "rotate_right", "move_up", "move_down"}) in.action_press(a);
  s->input_thrust = 0.3f;
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, 1.0f);
  EXPECT_FLOAT_EQ(s->input_rotation, -1.0f);
  EXPECT_FLOAT_EQ(s->input_vertical, 1.0f);
  for (const char* a : {"thrust", "rotate_left", "move_up"}) in.action_release(a);
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, -0.5f);
  EXPECT_FLOAT_EQ(s->input_rotation, 1.0f);
  EXPECT_FLOAT_EQ(s->input_vertical, -1.0f);
}

// A ship that is not the local player flies on whatever its input fields hold, so they are limited
// on use: 50 becomes 1, -9 becomes -1 and NaN becomes 0. A NaN that reached rotation_angle would
// stay there, as adding to NaN gives NaN.
TEST_F(ShipTest, ControlsAreClampedWhenApplied) {
  BaseShip* s = flying();
  s->input_thrust = 50.0f;
  s->input_rotation = std::numeric_limits<float>::quiet_NaN();
  s->input_vertical = -9.0f;
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, 1.0f);
  EXPECT_FLOAT_EQ(s->input_rotation, 0.0f);
  EXPECT_FLOAT_EQ(s->input_vertical, -1.0f);
  EXPECT_FLOAT_EQ(s->physics->rotation_angle, 0.0f);
  EXPECT_NEAR(s->physics->target_throttle, 1.0f, 1e-6f);
}

TEST_F(ShipTest, ShipSlidesAlongAWall) {
  BaseShip* s = flying(2);
  auto wall = std::make_unique<vz::StaticBody>("Wall");
  // The ship's collision mask of 7 includes the bit of layer 4, so this wall blocks it.
  wall->collision_layer = 4;
  wall->position = {0, 0, -40};
  wall->add_child(std::make_unique<vz::CollisionShape>("S", vz::Shape::box({400, 40, 4})));
  tree.get_root()->add_child(std::move(wall));
  s->physics->velocity = {50, 0, -600};
  tree.step(TICK * 6);
  // Box 16 x 8 x 42: its bow stops at the wall face z = -38.
  EXPECT_NEAR(s->position.z, -38.0f + 21.0f, 0.05f);
  EXPECT_GT(s->position.x, 4.0f);
}

// Each row takes a fresh ship, fires it once with too little energy and once with plenty, then
// checks the signal, the price, the stock and the sound.
TEST_F(ShipTest, FireOperationsPayAndEmitByTheTable) {
  // pos and dir are what weapon_fired must carry. spent tells whether a limited stock was used up;
  // the guns simply return true, since they use nothing but energy.
  struct Case {
    const char* type;
    std::function<void(BaseShip*)> arm;
    std::function<void(BaseShip*)> fire;
    float price;
    glm::vec3 pos, dir;
    std::function<bool(BaseShip*)> spent;
  };
  // Away from the origin, so a shot position that left out the ship's own would show. An unturned
  // ship faces -z: guns fire from z = 8, a mine drops behind at z = 12 with no direction, and
  // burst, thor and repel start at the ship itself.
  const glm::vec3 at(10, 0, 10);
  std::vector<Case> cases = {
      {"bullet", [](BaseShip* s) { s->bullet_level = 3; }, [](BaseShip* s) { s->fire_bullet(); }, 12,
       at + glm::vec3(0, 0, -2), {0, 0, -1}, [](BaseShip*) { return true; }},
      {"bomb", [](BaseShip* s) { s->bomb_level = 4; }, [](BaseShip* s) { s->fire_bomb(); }, 150,
       at + glm::vec3(0, 0, -2), {0, 0, -1}, [](BaseShip*) { return true; }},
      {"mine", [](BaseShip* s) { s->mine_count = 1; }, [](BaseShip* s) { s->fire_mine(); }, 80,
       at + glm::vec3(0, 0, 2), {0, 0, 0}, [](BaseShip* s) { return s->mine_count == 0; }},
      {"burst", [](BaseShip* s) { s->has_burst = true; }, [](BaseShip* s) { s->fire_burst(); }, 120, at, {0, 0, -1},
       [](BaseShip* s) { return !s->has_burst; }},
      {"thor", [](BaseShip* s) { s->has_thor = true; }, [](BaseShip* s) { s->fire_thor(); }, 200, at, {0, 0, -1},
       [](BaseShip* s) { return !s->has_thor; }},
      {"repel", [](BaseShip* s) { s->has_repel = true; }, [](BaseShip* s) { s->fire_repel(); }, 60, at, {0, 0, 0},
       [](BaseShip* s) { return !s->has_repel; }},
  };
  // Added once for the whole loop, so played keeps growing and only its last entry belongs to the
  // current row.
  auto* audio = tree.get_root()->add_child(std::make_unique<FakeAudio>());
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    BaseShip* s = flying(1, true, at);
    std::vector<Shot> shots;
    s->weapon_fired.connect([&](std::string t, glm::vec3 p, glm::vec3 d) { shots.push_back({t, p, d}); });
    // Unarmed (or unaffordable for the guns): nothing.
    s->energy->current_energy = c.price - 0.5f;
    // Armed once for both attempts. The energy, half a unit short, is what stops the first, and
    // the second can succeed only if the refused shot left the stock alone.
    c.arm(s);
    c.fire(s);
    EXPECT_TRUE(shots.empty());
    s->energy->current_energy = 1000;
    c.fire(s);
    // A hard assertion, because the lines after it index shots[0].
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].type, c.type);
    EXPECT_NEAR(glm::length(shots[0].pos - c.pos), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(shots[0].dir - c.dir), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(s->energy->current_energy, 1000 - c.price);
    EXPECT_TRUE(c.spent(s));
    EXPECT_EQ(audio->played.back(), std::string(c.type) + "_fire");
  }
  // A one-shot weapon needs a new prize.
  BaseShip* s = flying();
  int n = 0;
  s->weapon_fired.connect([&](std::string, glm::vec3, glm::vec3) { ++n; });
  s->has_burst = true;
  s->fire_burst();
  s->fire_burst();
  EXPECT_EQ(n, 1);
  // One below the level 1 bullet's price of 5. The refused shot must cost nothing, so the pool
  // stays at 4.
  s->energy->current_energy = 4;
  s->fire_bullet();
  EXPECT_EQ(n, 1);
  EXPECT_FLOAT_EQ(s->energy->current_energy, 4);
}

// Both ships are given full stock and energy, so being docked or dead is the only thing left to
// stop them. The unchanged pool shows that the state is checked before the price is taken.
TEST_F(ShipTest, DeadOrDockedShipsCannotFire) {
  BaseShip* docked = from_scene("scenes/ships/warbird");
  BaseShip* dead = flying();
  dead->die(3);
  int n = 0;
  for (BaseShip* s : {docked, dead}) {
    s->weapon_fired.connect([&](std::string, glm::vec3, glm::vec3) { ++n; });
    s->has_burst = s->has_thor = s->has_repel = true;
    s->mine_count = 2;
    s->energy->current_energy = 1000;
    s->fire_bullet();
    s->fire_bomb();
    s->fire_mine();
    s->fire_burst();
    s->fire_thor();
    s->fire_repel();
    EXPECT_FLOAT_EQ(s->energy->current_energy, 1000);
  }
  EXPECT_EQ(n, 0);
}

TEST_F(ShipTest, BulletHitLowersEnergyAndZeroEnergyDestroysOnceWithTheKiller) {
  BaseShip* target = from_scene("scenes/ships/javelin");
  target->launch_from_dock();
  // Launching grants a grace period in which damage is ignored, so it is ended by hand.
  target->_undock_grace_timer = 0;
  std::vector<int> killers;
  bool alive_seen = true;
  target->ship_destroyed.connect([&](int k) {
    killers.push_back(k);
    alive_seen = target->is_alive;
  });
  // This comes to 25, so the Javelin's 900 drops to 875.
  float hit = EnergySystem::calculate_bullet_damage(2, 0);
  target->take_damage(hit, 7);
  EXPECT_FLOAT_EQ(target->energy->current_energy, 900 - 25);
  // The first big hit empties the pool and names 7 as the killer. The hit by 9 and the call to
  // die(4) then reach a dead ship and must emit nothing, so the list keeps a single entry.
  target->take_damage(5000, 7);
  target->take_damage(5000, 9);
  target->die(4);
  EXPECT_EQ(killers, std::vector<int>{7});
  // is_alive is cleared before the signal goes out, so listeners already see a dead ship.
  EXPECT_FALSE(alive_seen);
  EXPECT_EQ(target->collision_layer, 0u);
  EXPECT_EQ(target->collision_mask, 0u);
  EXPECT_FALSE(target->mesh->visible);
  EXPECT_FALSE(target->trail->emitting);
  EXPECT_FLOAT_EQ(target->respawn_timer, 3.0f);
  // A dead ship is not seen by queries either.
  tree.step(TICK);
  EXPECT_TRUE(tree.extension<vz::PhysicsWorld>().intersect_sphere(target->position, 5).empty());
}

// The energy system is drained directly, bypassing the ship's own take_damage(), so no attacker is
// known. The ship must still notice the empty pool and die, reporting killer 0.
TEST_F(ShipTest, DepletionOutsideDamageKillsWithNoKiller) {
  BaseShip* s = flying();
  std::vector<int> killers;
  s->ship_destroyed.connect([&](int k) { killers.push_back(k); });
  s->energy->take_damage(2000);  // the way overspeed wear drains
  EXPECT_EQ(killers, std::vector<int>{0});
}

// A listener queues the ship for deletion while its death is still being handled. queue_free()
// defers the deletion to the tree's step, so take_damage() can finish on a live object.
TEST_F(ShipTest, AListenerMayFreeTheShipDuringItsDeath) {
  BaseShip* s = flying();
  int n = 0;
  s->ship_destroyed.connect([&](int) {
    ++n;
    s->queue_free();
  });
  s->take_damage(5000, 2);
  EXPECT_EQ(n, 1);
  tree.step(TICK);
  // Looked up by name because s may no longer be used after the step that deletes the ship.
  EXPECT_EQ(tree.get_root()->find_child("Ship0", false), nullptr);
}

// Warping, docked and freshly launched ships must ignore a hit entirely. The last two also refuse
// die(), while a warp does not block it.
TEST_F(ShipTest, ProtectedShipsIgnoreDamage) {
  struct Case {
    const char* why;
    std::function<void(BaseShip*)> make;
  };
  std::vector<Case> cases = {{"warping", [](BaseShip* s) { s->set_warping(true); }},
                             {"docked", [](BaseShip* s) { s->is_docked = true; }},
                             {"grace", [](BaseShip* s) { s->_undock_grace_timer = 5; }}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.why);
    BaseShip* s = flying();
    s->toggle_shield();
    // The shield is on but its effect is hidden by hand, so a flash caused by the hit would make
    // it visible again and be noticed.
    s->shield_effect->visible = false;
    c.make(s);
    s->take_damage(5000, 3);
    EXPECT_FLOAT_EQ(s->energy->current_energy, 1000);
    EXPECT_TRUE(s->is_alive);
    EXPECT_FALSE(s->shield_effect->visible);  // not even the flash
    if (s->is_warping()) continue;  // a warp does not stop a death by other means
    s->die(3);
    EXPECT_TRUE(s->is_alive);
  }
  BaseShip* s = flying();
  // Zero, negative and NaN amounts are dropped. Subtracting a negative one would add energy, and
  // NaN would spoil the pool for good.
  for (float bad : {-10.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()}) s->take_damage(bad, 1);
  EXPECT_FLOAT_EQ(s->energy->current_energy, 1000);
  // Grace runs out, then the ship can die.
  s->_undock_grace_timer = 0.05f;
  s->die(1);
  EXPECT_TRUE(s->is_alive);
  // A grace of 0.05 second is three ticks, so four carry it past zero even with rounding.
  ticks(4);
  s->die(1);
  EXPECT_FALSE(s->is_alive);
}

// The hit costs its full 100 with the shield up, taking 1000 to 900. The flash starts at full
// opacity and has faded out half a second later.
TEST_F(ShipTest, ShieldFlashesOnAHitButDoesNotReduceIt) {
  BaseShip* s = flying();
  s->toggle_shield();
  s->take_damage(100, 1);
  EXPECT_TRUE(s->shield_effect->visible);
  EXPECT_FLOAT_EQ(s->shield_effect->material->albedo_color.a, 1.0f);
  EXPECT_FLOAT_EQ(s->energy->current_energy, 900);
  ticks(30);
  EXPECT_NEAR(s->shield_effect->material->albedo_color.a, 0.0f, 1e-4f);
}

// The nearest station is picked by distance from the place of death: "Near" is 100 units away and
// "Far" 500, although "Far" was added first.
TEST_F(ShipTest, LocalShipRespawnsDockedAtTheNearestStation) {
  auto* far = tree.get_root()->add_child(std::make_unique<FakeStation>(4, "Far"));
  far->position = {500, 0, 0};
  auto* near_st = tree.get_root()->add_child(std::make_unique<FakeStation>(4, "Near"));
  near_st->position = {-100, 0, 0};
  BaseShip* s = flying(1, true, {0, 0, 0});
  s->is_local_player = true;
  // Cloak and heading are changed beforehand so that the respawn has something to reset.
  s->cloak();
  s->physics->rotation_angle = 2.0f;
  s->die(5);
  // Three seconds are 180 ticks. This stops one short, and the two ticks that follow go one past,
  // which allows for rounding in the summed steps.
  ticks(179);
  EXPECT_FALSE(s->is_alive);
  ticks(2);
  EXPECT_TRUE(s->is_alive);
  EXPECT_TRUE(s->is_docked);
  EXPECT_EQ(s->docked_at_station.get(), near_st);
  EXPECT_EQ(s->position, glm::vec3(-100, 0, 12));
  EXPECT_FLOAT_EQ(s->energy->current_energy, 1000);
  EXPECT_FLOAT_EQ(s->physics->rotation_angle, 0.0f);
  EXPECT_FALSE(s->is_cloaked);
  EXPECT_TRUE(s->mesh->visible);
  // The trail stays off although the ship is alive and visible again, because it is docked.
  EXPECT_FALSE(s->trail->emitting);
  EXPECT_EQ(s->collision_layer, 1u);
  EXPECT_EQ(s->collision_mask, 7u);
  // Launching frees the slot and grants the grace.
  s->launch_from_dock();
  EXPECT_EQ(near_st->undocked, 1);
  EXPECT_FALSE(s->is_docked);
  EXPECT_FLOAT_EQ(s->_undock_grace_timer, 10.0f);
  // Launching moves the ship 5 units further along +z, from the docking spot at 12 to 17.
  EXPECT_EQ(s->position, glm::vec3(-100, 0, 17));
}

// The blocks share one tree, so the stations and the game manager that one block leaves behind
// decide what the next one sees.
TEST_F(ShipTest, RespawnWhenStationsAreFullMissingOrBare) {
  {  // every station full: free flight beside the nearest one, protected
    auto* a = tree.get_root()->add_child(std::make_unique<FakeStation>(0, "A"));
    a->position = {50, 0, 0};
    tree.get_root()->add_child(std::make_unique<FakeStation>(0, "B"))->position = {900, 0, 0};
    BaseShip* s = flying();
    s->is_local_player = true;
    s->die(0);
    ticks(181);
    EXPECT_TRUE(s->is_alive);
    EXPECT_FALSE(s->is_docked);
    EXPECT_TRUE(s->is_initialized);
    // The tolerance covers the ticks that run after the respawn, which already use up a little of
    // the grace.
    EXPECT_NEAR(s->_undock_grace_timer, 10.0f, 0.1f);
    // The ship appears 20 units along +z from the nearer station, even though that station had no
    // slot to give.
    EXPECT_NEAR(glm::length(s->position - glm::vec3(50, 0, 20)), 0.0f, 1e-3f);
    a->free = 1;
    // Both stations have to go, because the next block relies on finding none. queue_free() only
    // marks "B", and the step after it carries out the removal.
    tree.get_root()->remove_child(a);
    tree.get_root()->find_child("B", false)->queue_free();
    tree.step(TICK);
  }
  {  // no station: the origin; exploration mode: one second
    // This node stays in the tree for the blocks below as well, which is why the third one needs
    // only 70 ticks: its ship also comes back after one second.
    auto* gm = tree.get_root()->add_child(std::make_unique<FakeGameManager>());
    gm->exploration = true;
    BaseShip* s = flying(1, true, {300, 0, 300});
    s->is_local_player = true;
    s->die(0);
    EXPECT_FLOAT_EQ(s->respawn_timer, 1.0f);
    ticks(61);
    EXPECT_TRUE(s->is_alive);
    EXPECT_EQ(s->position, glm::vec3(0));
  }
  {  // a station without docking: 20 units beside it
    auto* bare = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Bare"));
    bare->add_to_group("stations");
    // With no docking on offer, the respawn point is the station's position plus 20 along z: 400
    // becomes 420.
    bare->position = {0, 0, 400};
    BaseShip* s = flying(1, true, {0, 0, 390});
    s->is_local_player = true;
    s->die(0);
    ticks(70);
    EXPECT_TRUE(s->is_alive);
    EXPECT_EQ(s->position, glm::vec3(0, 0, 420));
  }
  {  // a remote ship waits for an outside respawn
    // is_local_player stays false, so the ship's own timer never brings it back. 400 ticks is well
    // past the normal 3 second delay.
    BaseShip* s = flying();
    s->die(1);
    ticks(400);
    EXPECT_FALSE(s->is_alive);
    s->respawn({1, 2, 3});
    EXPECT_TRUE(s->is_alive);
    EXPECT_EQ(s->position, glm::vec3(1, 2, 3));
  }
}

// Each kind is collected three ways: by index, by name in upper case and by index written as text.
// All three must have the same effect, add one to the bounty and emit prize_collected once.
TEST_F(ShipTest, EveryPrizeKindByIndexAndByName) {
  // effect tells whether the ship shows the prize. For brick, decoy and portal it is simply true,
  // so only acceptance, bounty and signal are checked there.
  struct Case {
    int index;
    const char* name;
    int value;
    std::function<bool(BaseShip*)> effect;
  };
  std::vector<Case> cases = {
      {0, "energy", 0, [](BaseShip* s) { return s->energy->current_energy == 600; }},
      {1, "full_energy", 0, [](BaseShip* s) { return s->energy->current_energy == 1000; }},
      {2, "bullet_upgrade", 0, [](BaseShip* s) { return s->bullet_level == 2; }},
      {3, "bomb_upgrade", 0, [](BaseShip* s) { return s->bomb_level == 2; }},
      {4, "mine", 3, [](BaseShip* s) { return s->mine_count == 3; }},
      {5, "burst", 0, [](BaseShip* s) { return s->has_burst; }},
      {6, "thor", 0, [](BaseShip* s) { return s->has_thor; }},
      {7, "repel", 0, [](BaseShip* s) { return s->has_repel; }},
      {8, "rocket", 0, [](BaseShip* s) { return s->rocket_count == 1; }},
      {9, "brick", 0, [](BaseShip*) { return true; }},
      {10, "decoy", 0, [](BaseShip*) { return true; }},
      {11, "portal", 0, [](BaseShip*) { return true; }},
      {12, "cloak", 0, [](BaseShip* s) { return s->is_cloaked && s->cloak_timer == 20; }},
      {13, "stealth", 0, [](BaseShip* s) { return s->has_stealth && s->stealth_timer == 20; }},
      {14, "xradar", 0, [](BaseShip* s) { return s->has_x_radar && s->xradar_timer == 20; }},
      {15, "antiwarp", 0, [](BaseShip* s) { return s->has_antiwarp && s->antiwarp_timer == 20; }},
      {16, "shield", 0,
       [](BaseShip* s) { return s->has_shield && s->shield_timer == 20 && s->shield_effect->visible; }},
      {17, "super", 0,
       [](BaseShip* s) { return s->has_super && s->super_timer == 20 && s->bullet_level == 4 && s->bomb_level == 4; }},
      {18, "multifire", 0, [](BaseShip* s) { return s->has_multifire && s->multifire_timer == 20; }},
      {19, "bounce", 0, [](BaseShip* s) { return s->has_bounce && s->bounce_timer == 20; }},
      {20, "proximity", 0, [](BaseShip* s) { return s->has_proximity; }},
      {21, "shrapnel", 0, [](BaseShip* s) { return s->has_shrapnel; }},
  };
  for (auto& c : cases) {
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE(std::string(c.name) + " form " + std::to_string(form));
      BaseShip* s = flying();
      // Starting low lets the energy prizes show. A value of 0 means the default amount, so
      // "energy" goes from 100 to 600, while "full_energy" fills the pool to 1000.
      s->energy->current_energy = 100;
      std::vector<std::string> collected;
      s->prize_collected.connect([&](std::string n) { collected.push_back(n); });
      vz::Variant kind = form == 0 ? vz::Variant(c.index)
                                   : form == 1 ? vz::Variant(std::string(c.name))
                                               : vz::Variant(std::to_string(c.index));
      // Form 1 swaps in the upper-case name, so matching has to ignore case.
      if (form == 1) {
        std::string upper = c.name;
        for (auto& ch : upper) ch = char(std::toupper(ch));
        kind = upper;
      }
      EXPECT_TRUE(s->collect_prize(kind, c.value));
      EXPECT_EQ(s->bounty, 1);
      EXPECT_TRUE(c.effect(s));
      ASSERT_EQ(collected.size(), 1u);
      // Text that holds an index is reported as given, "4" and not "mine". A numeric index is
      // reported by name, and an upper-case name comes back in lower case.
      EXPECT_EQ(collected[0], form == 2 ? std::to_string(c.index) : std::string(c.name));
      EXPECT_EQ(BaseShip::prize_name(c.index), std::string(c.name));
    }
  }
  BaseShip* s = flying();
  s->energy->current_energy = 100;
  // These four calls are refused, yet each still adds one to the bounty, which is why it stands at
  // 4 afterwards.
  EXPECT_FALSE(s->collect_prize(22));
  EXPECT_FALSE(s->collect_prize("random"));
  EXPECT_FALSE(s->collect_prize("22"));
  EXPECT_FALSE(s->collect_prize("nonsense"));
  EXPECT_EQ(s->bounty, 4);
  EXPECT_TRUE(s->collect_prize(99, 250));  // out of range: energy
  // The explicit value replaces the default amount: 100 + 250 = 350.
  EXPECT_FLOAT_EQ(s->energy->current_energy, 350);
  s->bullet_level = 4;
  // At the top level an upgrade is still accepted, but the level stays at 4.
  EXPECT_TRUE(s->collect_prize(2));
  EXPECT_TRUE(s->collect_prize("BULLET_UPGRADE"));
  EXPECT_EQ(s->bullet_level, 4);
}

// Prize effects last 20 seconds, or 1200 ticks: still on after 1199 and gone after 1201.
TEST_F(ShipTest, TimedEffectsRunOutAndRestoreTheRecord) {
  BaseShip* s = flying(1);
  s->collect_prize("super");
  s->collect_prize("xradar");
  s->collect_prize("shield");
  ticks(1199);
  EXPECT_TRUE(s->has_super);
  ticks(2);
  EXPECT_FALSE(s->has_super);
  // "super" had raised both guns to 4, and its end puts back the level 1 of the ship's record.
  EXPECT_EQ(s->bullet_level, 1);
  EXPECT_EQ(s->bomb_level, 1);
  EXPECT_FALSE(s->has_x_radar);
  EXPECT_FALSE(s->has_shield);
  EXPECT_FALSE(s->shield_effect->visible);
  BaseShip* bare = flying(1, false);
  bare->collect_prize("super");
  ticks(1201);
  // With no record there is nothing to restore from, so the raised level stays.
  EXPECT_EQ(bare->bullet_level, 4);
  // Effects stand still while docked.
  BaseShip* d = flying();
  d->collect_prize("bounce");
  // Docked right after collecting, so the timer must still read its full 20 seconds a second
  // later.
  d->is_docked = true;
  ticks(60);
  EXPECT_FLOAT_EQ(d->bounce_timer, 20.0f);
}

TEST_F(ShipTest, CloakAbilityAndCloakPrize) {
  BaseShip* spider = flying(3);
  std::vector<std::string> abilities;
  spider->ability_activated.connect([&](std::string a) { abilities.push_back(a); });
  // The Spider's ability switches its cloak on and off. Only switching on emits ability_activated,
  // so the list still has one entry after the second call.
  spider->activate_special_ability();
  EXPECT_TRUE(spider->is_cloaked);
  EXPECT_EQ(abilities, std::vector<std::string>{"cloak"});
  spider->activate_special_ability();
  EXPECT_FALSE(spider->is_cloaked);
  EXPECT_EQ(abilities.size(), 1u);
  EXPECT_TRUE(spider->collect_prize("cloak"));  // accepted, no effect on a cloaker
  EXPECT_FALSE(spider->is_cloaked);
  // A cloak that cannot be afforded does not start; upkeep ends an unpaid one.
  spider->energy->current_energy = 14;
  // An energy of 14 is not enough to start the cloak, while the 16 set below is.
  spider->activate_special_ability();
  EXPECT_FALSE(spider->is_cloaked);
  // With recharge blocked, upkeep is the only thing that moves the pool. At 15 per second, 65
  // ticks ask for 16.25, more than the 16 available, so the cloak drops.
  spider->energy->recharge_blocked = true;
  spider->energy->current_energy = 16;
  spider->activate_special_ability();
  EXPECT_TRUE(spider->is_cloaked);
  ticks(65);
  EXPECT_FALSE(spider->is_cloaked);

  BaseShip* warbird = flying(1);
  warbird->energy->recharge_blocked = true;
  EXPECT_TRUE(warbird->collect_prize("cloak"));
  EXPECT_TRUE(warbird->is_cloaked);
  ticks(600);
  // A cloak from a prize has to be paid for as well: ten seconds at 15 per second take 150.
  EXPECT_NEAR(warbird->energy->current_energy, 1000 - 15 * 10, 0.5f);
  // Together with the 600 ticks before, this passes the prize's 20 seconds. The pool is far from
  // empty by then, so it is the timer that ends the cloak.
  ticks(601);
  EXPECT_FALSE(warbird->is_cloaked);
  warbird->activate_special_ability();  // Warbird has no ability
  EXPECT_FALSE(warbird->is_cloaked);

  BaseShip* shark = flying(8);
  int repels = 0;
  shark->weapon_fired.connect([&](const std::string& t, glm::vec3, glm::vec3) { repels += t == "repel"; });
  // The Shark's ability fires the repel it entered the tree with, so it is seen through
  // weapon_fired.
  shark->activate_special_ability();
  EXPECT_EQ(repels, 1);

  BaseShip* terrier = flying(5);
  // The Terrier's ability lets go of the ship it rides on, so it needs one to be attached to
  // first.
  terrier->attached_to = shark;
  std::vector<std::string> t_abilities;
  terrier->ability_activated.connect([&](std::string a) { t_abilities.push_back(a); });
  terrier->activate_special_ability();
  EXPECT_FALSE(terrier->attached_to);
  EXPECT_EQ(t_abilities, std::vector<std::string>{"detach"});
}

TEST_F(ShipTest, SwitchedShieldAndPrizeShield) {
  BaseShip* s = flying();
  s->energy->recharge_blocked = true;
  EXPECT_TRUE(s->toggle_shield());
  // A shield switched on by the pilot has no time limit, marked by -1. It costs energy instead:
  // one second takes about 20, leaving 980. Recharge is blocked above so that this cost can be
  // measured.
  EXPECT_FLOAT_EQ(s->shield_timer, -1.0f);
  EXPECT_TRUE(s->shield_effect->visible);
  ticks(60);
  EXPECT_NEAR(s->energy->current_energy, 980, 0.1f);
  // toggle_shield() returns the new state, so false means the shield is now off.
  EXPECT_FALSE(s->toggle_shield());
  EXPECT_FALSE(s->shield_effect->visible);
  s->collect_prize("shield");
  EXPECT_FALSE(s->toggle_shield());  // drops the prize shield
  EXPECT_FALSE(s->has_shield);
  EXPECT_TRUE(s->toggle_shield());
  // Upkeep is about 0.33 per tick, so 0.2 cannot pay for even one and the shield drops.
  s->energy->current_energy = 0.2f;
  ticks(2);
  EXPECT_FALSE(s->has_shield);
}

// Writes one ship's state into a record and applies it to another, then tries partial and
// malformed records.
TEST_F(ShipTest, NetworkRecord) {
  BaseShip* s = flying(1, true, {5, 0, 6});
  s->input_thrust = 0.5f;
  s->is_cloaked = true;
  auto rec = s->get_network_state();
  for (const char* k : {"pos", "physics", "energy", "input_t", "input_r", "input_v", "cloak", "warp", "alive"})
    EXPECT_TRUE(rec.contains(k)) << k;
  EXPECT_EQ(rec["pos"]["x"], 5.0);
  BaseShip* other = flying();
  other->apply_network_state(rec);
  EXPECT_EQ(other->position, glm::vec3(5, 0, 6));
  EXPECT_TRUE(other->is_cloaked);
  EXPECT_FLOAT_EQ(other->input_thrust, 0.0f);  // carried, not applied
  // Keys that are absent leave the ship as it was: this record kills and hides it but does not
  // move it.
  other->apply_network_state({{"alive", false}});
  EXPECT_FALSE(other->is_alive);
  EXPECT_FALSE(other->mesh->visible);
  EXPECT_EQ(other->position, glm::vec3(5, 0, 6));
  // A coordinate that is not a number, or is absent, reads as 0, so the ship lands on the origin.
  // input_v does get applied, limited from 40 to 1.
  other->apply_network_state({{"pos", {{"x", "bad"}}}, {"input_v", 40}});
  EXPECT_EQ(other->position, glm::vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(other->input_vertical, 1.0f);
  EXPECT_FALSE(s->is_warping());
  EXPECT_FALSE(s->is_bomb_armed());
}

// The modifier is set while the ship has no flight model yet, so the ship must remember it and
// pass it on when it enters the tree.
TEST_F(ShipTest, SpeedModifierSlowsTheShipAndSurvivesSetUp) {
  auto slow = std::make_unique<BaseShip>("Slow");
  slow->set_speed_modifier(0.5f);
  slow->is_docked = false;
  auto* s = tree.get_root()->add_child(std::move(slow));
  BaseShip* normal = flying();
  s->set_speed_modifier(std::numeric_limits<float>::quiet_NaN());  // ignored
  s->input_thrust = normal->input_thrust = 1.0f;
  ticks(120);
  EXPECT_NEAR(s->physics->get_speed(), 0.5f * normal->physics->get_speed(), 1e-3f);
  // Needed beside the ratio check, which two ships standing still would also pass.
  EXPECT_GT(s->physics->get_speed(), 0.0f);
}

TEST_F(ShipTest, GunsPayTheirLevelsPrice) {
  const float bullet[] = {5, 8, 12, 18}, bomb[] = {50, 75, 100, 150};
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    BaseShip* s = flying();
    s->bullet_level = s->bomb_level = level;
    s->fire_bullet();
    EXPECT_FLOAT_EQ(s->energy->current_energy, 1000 - bullet[level - 1]);
    // Refilled so that the bomb's price, like the bullet's, is measured from 1000.
    s->energy->set_full();
    s->fire_bomb();
    EXPECT_FLOAT_EQ(s->energy->current_energy, 1000 - bomb[level - 1]);
  }
}

namespace {
// Lets a test say whether a script is running without having one. As a child of the ship, it is
// found when the ship asks for its script manager.
class FakeScripts : public game::ShipScriptManager {
 public:
  bool running = true;
  bool is_script_running() const override { return running; }
};
}  // namespace

// While a script runs, the idle keyboard leaves its 0.5 thrust and 0.25 rotation alone. One
// steering key hands every control back to the pilot, so pressing left also sets the scripted
// thrust to 0.
TEST_F(ShipTest, ARunningScriptKeepsTheControlsUntilThePilotSteers) {
  auto ship = std::make_unique<BaseShip>("Scripted");
  auto* scripts = ship->add_child(std::make_unique<FakeScripts>());
  ship->is_docked = false;
  ship->is_local_player = true;
  auto* s = tree.get_root()->add_child(std::move(ship));
  s->input_thrust = 0.5f;
  s->input_rotation = 0.25f;
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, 0.5f);
  EXPECT_FLOAT_EQ(s->input_rotation, 0.25f);
  tree.input().action_press("rotate_left");
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, 0.0f);
  EXPECT_FLOAT_EQ(s->input_rotation, -1.0f);
  tree.input().action_release("rotate_left");
  // With the script stopped, keys that are not pressed count as zero input and overwrite the 0.5
  // written next.
  scripts->running = false;
  s->input_thrust = 0.5f;
  tree.step(TICK);
  EXPECT_FLOAT_EQ(s->input_thrust, 0.0f);
}
