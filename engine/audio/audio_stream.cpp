/*
 * Wraps samples in a clip and works out its length: 22050 samples at a rate of 44100 last 0.5
 * seconds, no samples give length_hint.
 */
#include "engine/audio/audio_stream.h"

namespace vz {

double AudioStream::get_length() const {
  if (data.empty()) return length_hint;
  return mix_rate > 0 ? static_cast<double>(data.size()) / mix_rate : 0.0;
}

std::shared_ptr<AudioStream> AudioStream::from_samples(std::vector<int16_t> samples, bool loop, int mix_rate) {
  auto s = std::make_shared<AudioStream>();
  s->data = std::move(samples);
  s->loop = loop;
  s->mix_rate = mix_rate;
  return s;
}

}  // namespace vz
