/*
 * Works out how long an MP3 plays by hopping from one frame header to the next, without decoding
 * sound. scan() skips a leading ID3 tag, then parse() turns a four-byte header into a sample count
 * and a byte length. A frame count stored in the first frame settles the answer at once; otherwise
 * the samples of the whole frames are summed.
 */
#include "engine/audio/mp3_info.h"

#include <cstdint>
#include <cstring>

namespace vz {

namespace {
// Kilobits per second; parse() turns away index 0 and 15, so the zeros are never used.
constexpr int kBitrates[2][3][15] = {
    // MPEG-1: layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct Header {
  int length = 0;
  int samples = 0;
  int rate = 0;
  bool mpeg1 = false;
  bool mono = false;
};

bool parse(const uint8_t* p, Header& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  int layer = (p[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  int br = p[2] >> 4, sr = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  if (version == 1 || layer == 0 || br == 0 || br == 15 || sr == 3) return false;
  h.mpeg1 = version == 3;
  int li = 3 - layer;  // 0: I, 1: II, 2: III
  int kbps = kBitrates[h.mpeg1 ? 0 : 1][li][br];
  h.rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][sr];
  h.samples = li == 0 ? 384 : (li == 1 || h.mpeg1) ? 1152 : 576;
  // Bytes in the whole frame, header included, rounded down: MPEG-1 layer III at 128 kbps and
  // 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 when padded.
  h.length = li == 0 ? (12 * kbps * 1000 / h.rate + pad) * 4 : h.samples / 8 * kbps * 1000 / h.rate + pad;
  h.mono = (p[3] >> 6) == 3;
  return h.length > 4;
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
}  // namespace

Mp3Info Mp3Info::scan(std::string_view bytes) {
  Mp3Info info;
  const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t pos = 0;
  if (n >= 10 && std::memcmp(d, "ID3", 3) == 0) {
    // The size holds seven bits per byte, so 00 00 02 01 means 257, and leaves out the ten-byte
    // header and optional footer.
    std::size_t size = (std::size_t(d[6] & 0x7F) << 21) | (std::size_t(d[7] & 0x7F) << 14) |
                       (std::size_t(d[8] & 0x7F) << 7) | std::size_t(d[9] & 0x7F);
    pos = 10 + size + ((d[5] & 0x10) ? 10 : 0);
  }
  long long samples = 0;
  long long trimmed = 0;
  bool first = true;
  while (pos + 4 <= n) {
    Header h;
    if (!parse(d + pos, h)) {
      ++pos;  // resync
      continue;
    }
    // A frame cut off by the end of the data is not counted.
    if (pos + h.length > n) break;
    if (first) {
      first = false;
      info.sample_rate = h.rate;
      // An encoder's info frame carries the frame count and the padding.
      std::size_t tag = pos + 4 + (h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17));
      if (tag + 8 <= n && (std::memcmp(d + tag, "Xing", 4) == 0 || std::memcmp(d + tag, "Info", 4) == 0)) {
        uint32_t flags = be32(d + tag + 4);
        std::size_t at = tag + 8;
        if ((flags & 1) && at + 4 <= n) {
          info.frames = static_cast<int>(be32(d + at));
          at += 4;
          if (flags & 2) at += 4;
          if (flags & 4) at += 100;
          if (flags & 8) at += 4;
          if (at + 24 <= n) {
            const uint8_t* e = d + at + 21;
            // Two 12-bit sample counts packed in three bytes, for the start and the end: 24 04 80
            // gives 576 + 1152 = 1728.
            trimmed = ((e[0] << 4) | (e[1] >> 4)) + (((e[1] & 0x0F) << 8) | e[2]);
          }
          long long total = static_cast<long long>(info.frames) * h.samples - trimmed;
          info.length_sec = total > 0 ? static_cast<double>(total) / h.rate : 0.0;
          return info;
        }
        // Without a stored count, step over the info frame uncounted and sum the rest.
        pos += h.length;
        continue;
      }
    }
    ++info.frames;
    samples += h.samples;
    pos += h.length;
  }
  if (info.sample_rate > 0) info.length_sec = static_cast<double>(samples) / info.sample_rate;
  return info;
}

}  // namespace vz
