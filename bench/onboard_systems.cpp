// Onboard systems per frame: 64 ships, each carrying the start-up sequence,
// failure manager, navigation lights, engines, hull and alert register, next
// to the cost of an empty frame. Headless: no window, nothing drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "resources/ships/ship_systems_data.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/engine_system_ship.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/core/systems/structural_system_ship.h"
#include "scripts/core/systems/system_failure_manager.h"

namespace {

constexpr double FRAME = 1.0 / 60.0;
constexpr int SHIPS = 64;

// One object fills three roles: tree node, engine ship and structural ship. That is why add_ship
// can pass the same pointer to the engine, hull and start-up systems.
class BenchShip : public vz::Node3D, public game::EngineSystemShip, public game::StructuralSystemShip {
 public:
  explicit BenchShip(std::string name) : vz::Node3D(std::move(name)) {}
  bool thrusting = true;
  float speed = 450.0f;
  bool is_thrusting() const override { return thrusting; }
  float get_current_speed() const override { return speed; }
};

// Keeps every system busy: a start-up that restarts when it finishes, hot
// engines, an overridden hull over its safe speed, live alerts, lit lights.
class Fleet : public vz::Node {
 public:
  Fleet() : vz::Node("Fleet") {}
  // Borrowed pointers, filled by add_ship. The nodes belong to the tree, so a ship removed while
  // the fleet still runs would leave a dangling entry here.
  std::vector<game::ShipInitializationSystem*> inits;

 protected:
  void _process(double) override {
    for (auto* init : inits)
      if (init->current_state() == game::ShipInitializationSystem::READY) {
        // Set up again for the same ship before starting, in the order add_ship uses. Without this
        // restart a finished sequence would stay at READY and later frames would measure less
        // work.
        init->initialize(init->ship(), game::ShipSystemsData::get_cadet_systems());
        init->start_initialization();
      }
  }
};

// Each add_child takes ownership and hands back a raw pointer, which is used here only to
// configure the node already in the tree.
void add_ship(vz::Node* parent, Fleet* fleet, int i) {
  auto* ship = parent->add_child(std::make_unique<BenchShip>("Ship" + std::to_string(i)));
  ship->thrusting = i % 2 == 0;
  ship->add_child(std::make_unique<game::SystemFailureManager>());
  auto* lights = ship->add_child(std::make_unique<game::NavigationLightSystem>());
  auto* engines = ship->add_child(std::make_unique<game::EngineSystem>());
  auto* hull = ship->add_child(std::make_unique<game::StructuralSystem>());
  auto* alerts = ship->add_child(std::make_unique<game::AlertSystem>());
  auto* init = ship->add_child(std::make_unique<game::ShipInitializationSystem>());
  init->initialize(ship, game::ShipSystemsData::get_cadet_systems());
  init->start_initialization();
  fleet->inits.push_back(init);
  lights->activate_lights();
  // Engine counts cycle from 1 to 6: ship 0 gets 1, ship 5 gets 6, ship 6 gets 1 again. As even
  // ships thrust, thrusting ships have 1, 3 or 5 engines and the others 2, 4 or 6.
  engines->initialize_engines(1 + i % 6, ship);
  hull->initialize(ship, {100, 100, 100, 100});
  hull->set_speed_override(true);
  alerts->initialize(ship);
  alerts->trigger_alert(game::AlertSystem::SPEED_WARNING, "Over safe speed", game::AlertSystem::WARNING);
  std::string id = alerts->trigger_alert(game::AlertSystem::ENGINE_OVERHEAT, "Engines hot", game::AlertSystem::CRITICAL,
                                         true, 5.0f);
  alerts->override_alert(id);
  alerts->trigger_info_alert(game::AlertSystem::WARP_READY, "Warp ready", 1e9f);
}

void BM_EmptyFrame(benchmark::State& state) {
  vz::SceneTree tree;
  for (auto _ : state) tree.step(FRAME);
}
BENCHMARK(BM_EmptyFrame);

void BM_SixtyFourShipsAllSystems(benchmark::State& state) {
  vz::SceneTree tree;
  // Set before the ships are added, so it already holds during their setup and the untimed steps.
  tree.os().quiet = true;
  auto* fleet = tree.get_root()->add_child(std::make_unique<Fleet>());
  for (int i = 0; i < SHIPS; ++i) add_ship(tree.get_root(), fleet, i);
  // 120 steps of 1/60 s make 2 s of simulated time, spent outside the timed loop.
  for (int i = 0; i < 120; ++i) tree.step(FRAME);  // past the first stage changes
  // One iteration is a frame of the whole fleet, so divide by 64 for the cost per ship, after
  // subtracting BM_EmptyFrame.
  for (auto _ : state) tree.step(FRAME);
  state.counters["ships"] = SHIPS;
}
BENCHMARK(BM_SixtyFourShipsAllSystems);

}  // namespace

BENCHMARK_MAIN();
