// Start-up cost of the game's sound: every effect and every music track.
#include <benchmark/benchmark.h>

#include "engine/audio/audio_stream.h"
#include "engine/core/random.h"
#include "scripts/audio/procedural_audio.h"
#include "scripts/services/audio_manager.h"

namespace {

void BM_AllEffects(benchmark::State& state) {
  // Constructed outside the timed loop, so its own set-up is not measured.
  vz::Random random;
  for (auto _ : state) {
    std::size_t samples = 0;
    for (const auto& e : game::ProceduralAudio::effects()) samples += e.create(random)->data.size();
    // The total depends on the size of each effect's buffer, and passing it on here keeps the
    // compiler from dropping the work as unused.
    benchmark::DoNotOptimize(samples);
  }
}
BENCHMARK(BM_AllEffects)->Unit(benchmark::kMillisecond);

void BM_MusicTracks(benchmark::State& state) {
  for (auto _ : state) {
    // These are static calls, so the benchmark needs neither an audio manager object nor a scene
    // tree.
    std::size_t samples = game::AudioManager::_create_menu_music()->data.size() +
                          game::AudioManager::_create_battle_music()->data.size() +
                          game::AudioManager::_create_victory_music()->data.size() +
                          game::AudioManager::_create_defeat_music()->data.size();
    benchmark::DoNotOptimize(samples);
  }
}
BENCHMARK(BM_MusicTracks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
