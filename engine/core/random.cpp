/*
 * Draws every number from one 64-bit Mersenne Twister, so all kinds of draw advance the same
 * sequence and a seed repeats results only for the same order of calls.
 */
#include "engine/core/random.h"

#include <chrono>
#include <unistd.h>

namespace vz {

void Random::randomize() {
  auto t = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::random_device rd;
  uint64_t s = t ^ (static_cast<uint64_t>(rd()) << 32) ^ (static_cast<uint64_t>(::getpid()) << 16);
  engine_.seed(s);
}

double Random::randf() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

double Random::randf_range(double from, double to) { return from + (to - from) * randf(); }

double Random::randfn(double mean, double deviation) {
  // The distribution is built anew per call, so no spare value survives a reseed.
  return std::normal_distribution<double>(mean, deviation)(engine_);
}

uint32_t Random::randi() { return static_cast<uint32_t>(engine_() >> 32); }

int64_t Random::randi_range(int64_t from, int64_t to) {
  if (from > to) std::swap(from, to);
  return std::uniform_int_distribution<int64_t>(from, to)(engine_);
}

}  // namespace vz
