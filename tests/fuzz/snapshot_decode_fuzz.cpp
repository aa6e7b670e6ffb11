// State snapshots from the server: key frames and deltas against the last
// decoded one, then the record the client interpolates from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scripts/services/snapshot_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  game::SnapshotCodec codec;
  game::SnapshotCodec::Snapshot snap;
  // The same bytes twice: once as they come, once against that as a baseline.
  for (int i = 0; i < 2; ++i)
    if (codec.decode(bytes, snap)) (void)game::SnapshotCodec::to_variant(snap);
  // Halves: a frame followed by another.
  game::SnapshotCodec halves;
  if (halves.decode(bytes.substr(0, size / 2), snap)) (void)halves.decode(bytes.substr(size / 2), snap);
  return 0;
}
