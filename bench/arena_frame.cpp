// Client frame time in a full arena: arena_01 with its planets, stations,
// asteroids, nebulae and glow, seen from a pilot docked at a station, and
// the same arena seen from the widest zoom; then the docked view with 64
// ships of every type flying around the pilot, drawn as plain boxes and as
// their models. 1280x720, no vsync.
// Without a display it reports nothing and exits cleanly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/mesh_instance.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "frame_loop.h"

using namespace vz;

namespace {

void BM_ArenaFrame(benchmark::State& state, SceneTree* tree, WindowDriver* driver, game::Arena* arena,
                   float zoom) {
  arena->_camera_zoom_offset = zoom;
  run_client_frames(state, *tree, *driver);
}

// 64 ships of the eight types, both teams, circling in view of the pilot.
// With `boxes` each shows a box of its collision size instead of its model.
void BM_ArenaShips(benchmark::State& state, SceneTree* tree, WindowDriver* driver, game::Arena* arena, bool boxes) {
  arena->_camera_zoom_offset = -100.0f;
  const glm::vec3 centre = arena->get_local_player()->get_global_position();
  std::vector<NodeRef<game::BaseShip>> ships;
  auto box_mat = Material::make({0.6f, 0.6f, 0.7f, 1.0f});
  for (int i = 0; i < 64; ++i) {
    const int id = i % 8 + 1;
    auto s = std::make_unique<game::BaseShip>("Flyer" + std::to_string(i));
    s->ship_id = id;
    s->ship_data = game::ShipData::get_by_id(id);
    s->player_id = 100 + i;
    s->team = i % 2 + 1;
    s->is_docked = false;
    s->is_initialized = true;
    const float a = 6.2831853f * static_cast<float>(i) / 64.0f;
    const float r = 150.0f + 60.0f * static_cast<float>(i % 4);
    s->position = centre + glm::vec3(std::cos(a) * r * 1.6f, 30.0f, std::sin(a) * r);
    if (boxes) {
      auto root = std::make_unique<MeshInstance>("ShipMesh");
      root->add_child(std::make_unique<MeshInstance>(
          "Box", Mesh::box(game::BaseShip::collision_box_size(id) / game::BaseShip::SHIP_VISUAL_SCALE), box_mat));
      s->add_child(std::move(root));
    }
    game::BaseShip* raw = arena->add_player(std::move(s));
    raw->physics->rotation_angle = a;
    raw->input_thrust = 1.0f;
    raw->input_rotation = 0.5f;
    ships.push_back(raw->ref<game::BaseShip>());
  }
  run_client_frames(state, *tree, *driver);
  for (auto& s : ships)
    if (s) s->queue_free();
  tree->step(1.0 / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SceneTree tree;
  tree.os().quiet = true;
  tree.os().vsync = false;
  tree.os().window_size = {1280, 720};
  tree.random().seed(7);
  WindowDriver driver;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !driver.open(tree)) {
    std::printf("arena_frame: no display, skipped\n");
    return 0;
  }
  game::register_all_scenes(tree.scenes());
  auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
  auto* arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
  auto ship = std::unique_ptr<game::BaseShip>(
      static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(1)).release()));
  ship->player_id = 1;
  ship->team = 1;
  game::BaseShip* raw = ship.get();
  if (!arena->spawn_ship_docked(ship, 1)) {
    std::printf("arena_frame: no station to dock at\n");
    return 1;
  }
  arena->set_local_player(raw);
  benchmark::RegisterBenchmark("ArenaFrame/docked/1280x720", BM_ArenaFrame, &tree, &driver, arena, -100.0f)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArenaFrame/zoomed_out/1280x720", BM_ArenaFrame, &tree, &driver, arena, 1000.0f)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArenaFrame/64_box_ships/1280x720", BM_ArenaShips, &tree, &driver, arena, true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ArenaFrame/64_model_ships/1280x720", BM_ArenaShips, &tree, &driver, arena, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
