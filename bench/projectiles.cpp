// Server-side cost of one tick with 500 live projectiles of every kind among
// 64 ships spread over the arena. Spent projectiles are replaced each tick,
// so the mix stays the same however long the run.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/physics/physics_world.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/effects/effect_scenes.h"
#include "scripts/projectiles/projectile_placer.h"
#include "scripts/projectiles/projectile_scenes.h"
#include "scripts/ships/base_ship.h"

namespace {

// `live` is the number of this kind that refill keeps in flight.
struct Kind {
  const char* word;
  int live;
};
// 500 in all.
constexpr std::array<Kind, 6> MIX = {{{"bullet", 300}, {"bomb", 80}, {"mine", 60}, {"rocket", 30}, {"thor", 20},
                                      {"repel", 10}}};
// Half the side of the square the ships stand in, centred on the origin.
constexpr float HALF = 2000.0f;

// The tree owns the nodes; `root` and `ships` are plain pointers into it and hold only as long as
// it does. Slot k of `live` belongs to kind k of MIX.
struct Arena {
  vz::SceneTree tree;
  vz::Node3D* root = nullptr;
  std::vector<game::BaseShip*> ships;
  std::array<std::vector<vz::NodeRef<vz::Node>>, MIX.size()> live;
  long long placed = 0;

  Arena() {
    game::register_projectile_scenes(tree.scenes());
    game::register_effect_scenes(tree.scenes());
    // A fixed seed, so that shooters and directions repeat from run to run.
    tree.random().seed(7);
    root = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
    for (int i = 0; i < 64; ++i) {
      auto s = std::make_unique<game::BaseShip>("Ship" + std::to_string(i));
      s->player_id = i + 1;
      s->team = 1 + i % 2;
      // An 8 by 8 grid, 500 apart: ship 0 stands at (-1750, -1750), ship 10 (column 2, row 1) at
      // (-750, -1250), ship 63 at (1750, 1750).
      s->position = {static_cast<float>(-HALF + 250.0f + (i % 8) * 500.0f), 0.0f,
                     static_cast<float>(-HALF + 250.0f + (i / 8) * 500.0f)};
      s->is_docked = false;
      s->is_initialized = true;
      auto* ship = root->add_child(std::move(s));
      ship->energy->set_invulnerable(true);  // hits land, nobody dies
      ships.push_back(ship);
    }
    refill();
  }

  // Forgets spent projectiles, then places new ones until each kind is back at its number.
  void refill() {
    vz::Random& rng = tree.random();
    for (std::size_t k = 0; k < MIX.size(); ++k) {
      auto& v = live[k];
      // A node queued for deletion still exists but already counts as spent; the null test must
      // come before the dereference.
      std::erase_if(v, [](const vz::NodeRef<vz::Node>& r) { return !r || r->is_queued_for_deletion(); });
      while (static_cast<int>(v.size()) < MIX[k].live) {
        // The bounds match the 64 ships of the constructor and must change with them.
        game::BaseShip* shooter = ships[rng.randi_range(0, 63)];
        const float a = static_cast<float>(rng.randf_range(0.0, 6.2831853));
        // A unit vector in the ground plane: angle 0 gives (0, 0, -1), so the shot starts 2 units
        // from its ship.
        const glm::vec3 dir(std::sin(a), 0.0f, -std::cos(a));
        const glm::vec3 at = shooter->position + dir * 2.0f;
        vz::Node* p = game::place_projectile(root, MIX[k].word, at, dir, shooter->player_id);
        // Without this, a kind that cannot be placed would loop here forever.
        if (!p) break;
        ++placed;
        v.emplace_back(p);
      }
    }
  }
  int count() const {
    int n = 0;
    for (auto& v : live) n += static_cast<int>(v.size());
    return n;
  }
};

void BM_ProjectileTick(benchmark::State& state) {
  Arena arena;
  for (int i = 0; i < 120; ++i) {  // a steady state first
    arena.tree.step(1.0 / 60.0);
    arena.refill();
  }
  // Leaves the first fill and the warm-up out of the placement rate.
  const long long before = arena.placed;
  long long ticks = 0;
  for (auto _ : state) {
    arena.tree.step(1.0 / 60.0);
    arena.refill();
    ++ticks;
  }
  state.counters["live_projectiles"] = arena.count();
  state.counters["ships"] = static_cast<double>(arena.ships.size());
  state.counters["placed_per_tick"] = ticks ? static_cast<double>(arena.placed - before) / ticks : 0.0;
  state.SetLabel("one 60 Hz tick incl. refill");
}
BENCHMARK(BM_ProjectileTick)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
