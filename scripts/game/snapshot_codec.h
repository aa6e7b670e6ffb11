#pragma once
// Compact binary form of the state snapshot that the server sends every tick
// to every peer. One codec instance per direction of one link: the server
// keeps one per client for encoding, a client one for decoding. Frames are
// deltas against the last frame of the same link, which is safe because the
// link is reliable and ordered and the server only commits a frame that it
// actually queued.
//
// Values are fixed point: positions, velocities and energy in 1/16 units
// (clamped to the 32-bit range; NaN becomes 0, infinities the range's end),
// the heading in 1/65536 of a turn, reported in [0, 2 pi).
//
// Wire format (varint = LEB128 unsigned; zvarint = zigzag varint; f64 =
// IEEE double, little endian):
//   u8       0x10 | 1 (key frame: no baseline) | 2 (scores follow)
//   varint   sequence number of this frame (growing, not always by one:
//            the server numbers frames by its snapshot count for all links)
//   varint   baseline's sequence number (absent in a key frame)
//   f64      server_time, f64 match_time
//   [scores] varint n, then n times zvarint team, zvarint score
//   varint   removed ships: count, then for each the gap to the previous
//            removed index in the baseline's ship list (sorted by id)
//   varint   updated ships: count, then for each the gap to the previous
//            updated index in the baseline, a field block
//   varint   added ships: count, then for each zvarint id minus the previous
//            added id (0 for the first), a field block against a zero ship
// Field block: u8 mask (bit 0 x, 1 y, 2 z, 3 rot, 4 vel_x, 5 vel_z,
// 6 energy, 7 flags), then a zvarint difference to the baseline for each
// set bit 0-6 (the heading's wraps round the turn), then u8 flags
// (bit 0 alive, bit 1 cloak) when bit 7 is set. Unchanged ships cost nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/variant.h"

namespace game {

class SnapshotCodec {
 public:
  struct ShipState {
    int player_id = 0;
    double x = 0, y = 0, z = 0, rot = 0, vel_x = 0, vel_z = 0, energy = 0;
    bool alive = false, cloak = false;
  };
  struct Snapshot {
    double server_time = 0, match_time = 0;
    std::vector<std::pair<int, long long>> scores;  // team, score
    std::vector<ShipState> players;                 // any order; decoded sorted by id
  };

  static constexpr double UNITS = 16.0;
  static constexpr std::size_t MAX_SHIPS = 4096;

  struct Quantized {
    int32_t id = 0;
    int32_t x = 0, y = 0, z = 0;
    uint16_t rot = 0;
    int32_t vel_x = 0, vel_z = 0, energy = 0;
    uint8_t flags = 0;
  };
  // A snapshot quantized and sorted once, shared by every peer's encoder of
  // the same tick (and by the baselines built on it).
  struct Prepared {
    double server_time = 0, match_time = 0;
    std::vector<std::pair<int, long long>> scores;
    std::shared_ptr<const std::vector<Quantized>> ships;
  };
  static Prepared prepare(const Snapshot& s);

  // Encodes against the committed baseline. The frame becomes the baseline
  // only after commit(), once it was handed to the transport.
  std::string encode(const Snapshot& s);
  std::string encode(const Prepared& s);
  void commit();
  // Numbers the next frame `seq` (it must grow from frame to frame). A server
  // numbering every link's frames by its tick gives links that share a
  // baseline byte-identical frames, so each is encoded once.
  void set_next_sequence(uint64_t seq) { next_seq_ = seq; }
  // Links whose ids are equal get the same frame from the same snapshot.
  struct BaselineId {
    bool valid = false;
    uint64_t seq = 0;
    auto operator<=>(const BaselineId&) const = default;
  };
  BaselineId baseline_id() const { return {baseline_.valid, baseline_.valid ? baseline_.seq : 0}; }
  // Takes the frame `other` just encoded (from the same baseline) as this
  // link's pending frame, as if this codec had encoded it.
  void adopt_pending(const SnapshotCodec& other);
  // Decodes against the last decoded frame. False (the baseline unchanged)
  // for a frame that is malformed or built on another baseline.
  bool decode(std::string_view bytes, Snapshot& out);
  // Forgets the baseline: the next frame encoded is a key frame.
  void reset();

  // The snapshot dictionary ("server_time", "match_time", "scores",
  // "players" keyed by player id, as numbers or numeric text).
  static Snapshot from_variant(const vz::Variant& v);
  static vz::Variant to_variant(const Snapshot& s);

 private:
  struct State {
    bool valid = false;
    uint64_t seq = 0;
    std::shared_ptr<const std::vector<Quantized>> ships;  // sorted by id; null when empty
  };
  State baseline_;
  State pending_;
  bool has_pending_ = false;
  uint64_t next_seq_ = 1;
};

}  // namespace game
