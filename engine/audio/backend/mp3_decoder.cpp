/*
 * Reads the file through mpg123 in blocks of 32768 bytes, averages stereo to mono and wraps the
 * result in a clip that does not loop. A failed open, a read error or a file without samples gives
 * null.
 */
#include "engine/audio/backend/mp3_decoder.h"

#include <mpg123.h>

#include <mutex>
#include <vector>

#include "engine/audio/audio_stream.h"

namespace vz {

std::shared_ptr<AudioStream> Mp3Decoder::decode_file(const std::string& path) {
  static std::once_flag init;
  // The library is set up once per process, even if several threads decode at the same time.
  std::call_once(init, [] { mpg123_init(); });
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return nullptr;
  std::shared_ptr<AudioStream> out;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Whatever the file's rate and channels, give us signed 16-bit.
  mpg123_format_none(h);
  const long* rates = nullptr;
  std::size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  // Accepting every supported rate keeps the file's own, with no resampling.
  for (std::size_t i = 0; i < nrates; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && channels >= 1) {
      std::vector<int16_t> pcm;
      std::vector<unsigned char> buf(32768);
      while (true) {
        std::size_t got = 0;
        int r = mpg123_read(h, buf.data(), buf.size(), &got);
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        // The last read can deliver samples together with MPG123_DONE, so they are stored before
        // `r` is checked.
        std::size_t n = got / sizeof(int16_t);
        if (channels == 1) {
          pcm.insert(pcm.end(), s, s + n);
        } else {
          // The sum is computed as int and cannot overflow: 30000 and 32000 give 31000.
          for (std::size_t i = 0; i + 1 < n; i += 2) pcm.push_back(static_cast<int16_t>((s[i] + s[i + 1]) / 2));
        }
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
          // An error discards what was decoded so far, so no clipped-off sound is returned.
          pcm.clear();
          break;
        }
      }
      if (!pcm.empty()) out = AudioStream::from_samples(std::move(pcm), false, static_cast<int>(rate));
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return out;
}

}  // namespace vz
