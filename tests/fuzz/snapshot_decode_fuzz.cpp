// State snapshots from the server: key frames and deltas against the last
// decoded one, then the record the client interpolates from. The same bytes
// also build a snapshot that must survive encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "scripts/game/snapshot_codec.h"

namespace {

using game::SnapshotCodec;

SnapshotCodec::Snapshot built_from(std::string_view bytes) {
  SnapshotCodec::Snapshot s;
  s.server_time = 12.5;
  s.match_time = 300;
  s.scores = {{1, 3}, {2, 5}};
  for (std::size_t i = 0; i + 8 <= bytes.size() && s.players.size() < 64; i += 8) {
    std::int16_t v[4];
    std::memcpy(v, bytes.data() + i, sizeof v);
    SnapshotCodec::ShipState ship;
    ship.player_id = 2 + static_cast<int>(i / 8);
    ship.x = v[0] * 3.25;
    ship.z = v[1] * -7.5;
    ship.rot = v[2] / 1000.0;
    ship.vel_x = v[3] / 10.0;
    ship.energy = 100;
    ship.alive = (v[0] & 1) != 0;
    s.players.push_back(ship);
  }
  return s;
}

}  // namespace

// With VZ_SNAPSHOT_SEEDS=<folder>, writes a key frame and a delta there.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("VZ_SNAPSHOT_SEEDS")) {
    SnapshotCodec enc;
    const std::string a = enc.encode(built_from("abcdefgh12345678ABCDEFGH"));
    enc.commit();
    const std::string b = enc.encode(built_from("abcdefgh12345679ABCDEFGX"));
    std::ofstream(std::string(dir) + "/key.bin", std::ios::binary) << a;
    std::ofstream(std::string(dir) + "/key_then_delta.bin", std::ios::binary) << a << b;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SnapshotCodec codec;
  SnapshotCodec::Snapshot snap;
  // The same bytes twice: once as they come, once against that as a baseline.
  for (int i = 0; i < 2; ++i)
    if (codec.decode(bytes, snap)) (void)SnapshotCodec::to_variant(snap);
  // Halves: a frame followed by another.
  SnapshotCodec halves;
  if (halves.decode(bytes.substr(0, size / 2), snap)) (void)halves.decode(bytes.substr(size / 2), snap);

  // What the server encodes, a client decodes.
  SnapshotCodec enc, dec;
  const SnapshotCodec::Snapshot made = built_from(bytes);
  SnapshotCodec::Snapshot back;
  if (!dec.decode(enc.encode(made), back) || back.players.size() != made.players.size()) std::abort();
  return 0;
}
