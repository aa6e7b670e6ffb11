#pragma once
// A playable clip held in memory: signed 16-bit mono samples at a fixed rate,
// played once or looped over the whole clip. A clip loaded where no decoder
// exists (the headless build) has no samples but still knows its length, so
// playback positions and `finished` keep their timing there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vz {

class AudioStream {
 public:
  static constexpr int DEFAULT_MIX_RATE = 44100;

  std::vector<int16_t> data;
  int mix_rate = DEFAULT_MIX_RATE;
  // Forward loop from the first sample to the end of the clip.
  bool loop = false;
  // Length in seconds of a clip whose samples were not decoded.
  double length_hint = 0.0;

  int get_sample_count() const { return static_cast<int>(data.size()); }
  double get_length() const;

  // Samples must not change once the clip has been played: backends keep
  // their own copy keyed by the clip.
  static std::shared_ptr<AudioStream> from_samples(std::vector<int16_t> samples, bool loop = false,
                                                   int mix_rate = DEFAULT_MIX_RATE);
};

}  // namespace vz
