// The web build carries no MP3 decoder: each recording is packed as its Ogg
// Vorbis twin ("x.ogg" beside "x.mp3"), decoded here into the same mono
// 16-bit clip the desktop makes of the MP3.
#include "engine/audio/backend/mp3_decoder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/audio_stream.h"

#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb/stb_vorbis.h>

namespace vz {

std::shared_ptr<AudioStream> Mp3Decoder::decode_file(const std::string& path) {
  std::string twin = path;
  if (twin.size() > 4 && twin.compare(twin.size() - 4, 4, ".mp3") == 0) twin.replace(twin.size() - 4, 4, ".ogg");
  std::ifstream f(twin, std::ios::binary);
  if (!f) return nullptr;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  int channels = 0, rate = 0;
  short* out = nullptr;
  const int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &out);
  if (frames <= 0 || channels < 1 || !out) {
    std::free(out);
    return nullptr;
  }
  std::vector<int16_t> pcm(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c) sum += out[static_cast<std::size_t>(i) * channels + c];
    pcm[i] = static_cast<int16_t>(sum / channels);
  }
  std::free(out);
  return AudioStream::from_samples(std::move(pcm), false, rate);
}

}  // namespace vz
