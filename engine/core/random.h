#pragma once
// The program-wide random source: one per tree, re-seedable, seeded in tests.
#include <cstdint>
#include <random>

namespace vz {

class Random {
 public:
  Random() : engine_(0x5eed) {}
  void seed(uint64_t s) { engine_.seed(s); }
  // Seeds from the clock and the process.
  void randomize();
  // Uniform in [0, 1).
  double randf();
  double randf_range(double from, double to);
  // Normal distribution.
  double randfn(double mean = 0.0, double deviation = 1.0);
  // Uniform unsigned 32-bit number.
  uint32_t randi();
  // Uniform integer in [from, to] (either order).
  int64_t randi_range(int64_t from, int64_t to);

 private:
  std::mt19937_64 engine_;
};

}  // namespace vz
