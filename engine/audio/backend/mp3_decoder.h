#pragma once
// Decodes an MP3 file into a mono 16-bit clip at the file's own rate.
#include <memory>
#include <string>

namespace vz {

class AudioStream;

class Mp3Decoder {
 public:
  // Null when the file cannot be opened or decoded.
  static std::shared_ptr<AudioStream> decode_file(const std::string& path);
};

}  // namespace vz
