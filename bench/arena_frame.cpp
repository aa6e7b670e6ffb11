// Client frame time in a full arena: arena_01 with its planets, stations,
// asteroids, nebulae and glow, seen from a pilot docked at a station, and
// the same arena seen from the widest zoom. 1280x720, no vsync.
// Without a display it reports nothing and exits cleanly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "scripts/game/arena.h"
#include "scripts/register_scenes.h"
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
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
