#pragma once
// The length of an MP3 file read from its frame headers alone, for builds
// without a decoder.
#include <string_view>

namespace vz {

class Mp3Info {
 public:
  int frames = 0;        // audio frames (an encoder's info frame not counted)
  int sample_rate = 0;
  double length_sec = 0.0;

  static Mp3Info scan(std::string_view bytes);
};

}  // namespace vz
