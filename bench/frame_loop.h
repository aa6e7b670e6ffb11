#pragma once
// One measured client frame per iteration: step the tree, draw, wait for the GPU.
#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"

inline void run_client_frames(benchmark::State& state, vz::SceneTree& tree, vz::WindowDriver& driver) {
  for (auto _ : state) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
    driver.finish();
  }
  state.counters["draw_calls"] = driver.renderer()->get_stats().draw_calls;
}
