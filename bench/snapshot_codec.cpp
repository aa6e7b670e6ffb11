// Size and speed of the state snapshot's wire form for arenas in motion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "scripts/game/snapshot_codec.h"

namespace {

using game::SnapshotCodec;

// The generator's seed is fixed, so arenas with the same number of ships start alike and move
// alike.
struct Arena {
  std::mt19937 rng{11};
  std::uniform_real_distribution<double> pos{-3800, 3800}, vel{-250, 250}, turn{-3, 3};
  SnapshotCodec::Snapshot snap;
  explicit Arena(int ships) {
    snap.scores = {{1, 0}, {2, 0}};
    for (int i = 0; i < ships; ++i) {
      SnapshotCodec::ShipState s;
      // Ids run from 2 to 2000000001, which still fits a 32-bit int.
      s.player_id = 2 + static_cast<int>(rng() % 2000000000u);
      s.x = pos(rng);
      s.z = pos(rng);
      // fmod keeps the sign, so the angle lies between -6.28 and 6.28.
      s.rot = std::fmod(pos(rng), 6.28);
      s.vel_x = vel(rng);
      s.vel_z = vel(rng);
      s.energy = 1500;
      s.alive = true;
      snap.players.push_back(s);
    }
  }
  // One server tick of flying, turning, accelerating ships.
  void tick() {
    snap.server_time += 1.0 / 60;
    for (auto& s : snap.players) {
      // One tick changes a speed component by at most 250 / 60, about 4.2, and the clamp stops it
      // from drifting past 300.
      s.vel_x = std::clamp(s.vel_x + vel(rng) / 60, -300.0, 300.0);
      s.vel_z = std::clamp(s.vel_z + vel(rng) / 60, -300.0, 300.0);
      s.x += s.vel_x / 60;
      s.z += s.vel_z / 60;
      s.rot += turn(rng) / 60;
      // Energy wraps around: from 1500 it reaches 1995 after 66 ticks, and the next gives 2002.5,
      // stored as 2.5.
      s.energy = std::fmod(s.energy + 7.5, 2000);
    }
  }
};

void BM_EncodeDelta(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)));
  SnapshotCodec enc;
  // The first frame is encoded and committed untimed, so the loop measures only frames that follow
  // a committed one.
  enc.encode(arena.snap);
  enc.commit();
  std::size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arena.tick();
    state.ResumeTiming();
    std::string out = enc.encode(arena.snap);
    enc.commit();
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out);
  }
  // Average frame size shared out over the ships: 6400 bytes in 10 frames of 64 ships give 10.
  state.counters["bytes_per_ship"] = static_cast<double>(bytes) / frames / state.range(0);
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / frames;
}

void BM_DecodeDelta(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)));
  SnapshotCodec enc;
  std::vector<std::string> frames;
  // All frames are encoded in advance, so the timed loop only decodes.
  for (int i = 0; i < 600; ++i) {
    frames.push_back(enc.encode(arena.snap));
    enc.commit();
    arena.tick();
  }
  SnapshotCodec dec;
  SnapshotCodec::Snapshot out;
  std::size_t i = 0;
  for (auto _ : state) {
    if (i == frames.size()) {
      state.PauseTiming();
      // Frame 0 came from a new encoder, so the decoder also has to start anew before the sequence
      // repeats.
      dec.reset();
      i = 0;
      state.ResumeTiming();
    }
    bool ok = dec.decode(frames[i++], out);
    benchmark::DoNotOptimize(ok);
  }
}

void BM_KeyFrame(benchmark::State& state) {
  Arena arena(static_cast<int>(state.range(0)));
  std::size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    // A new encoder each time has no committed frame to build on; creating it is part of the
    // measured time.
    SnapshotCodec enc;
    std::string out = enc.encode(arena.snap);
    bytes += out.size();
    ++frames;
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes_per_ship"] = static_cast<double>(bytes) / frames / state.range(0);
}

BENCHMARK(BM_EncodeDelta)->Arg(64)->Arg(256);
BENCHMARK(BM_DecodeDelta)->Arg(64)->Arg(256);
BENCHMARK(BM_KeyFrame)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
