/*
 * Turns snapshots into quantized ship lists sorted by id, writes frames as differences between two
 * such lists, and rebuilds snapshots from them. Encoding runs prepare, encode and commit: encode
 * compares against baseline_ and parks its list in pending_, and commit makes that the new
 * baseline. decode has no separate commit and moves baseline_ itself once the whole frame has
 * passed its checks. Both ends must hold identical lists in the same order, since ships are
 * addressed by index into the baseline.
 */
#include "scripts/game/snapshot_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace game {

namespace {

using Q = SnapshotCodec::Quantized;
constexpr double TAU = 6.283185307179586;

// Rounds to the nearest 1/16, so 1.03 becomes 16 and reads back as 1.0. The limits are tested
// before the cast, because casting an out-of-range double to int32_t is undefined.
int32_t fixed(double v) {
  if (std::isnan(v)) return 0;
  double q = std::round(v * SnapshotCodec::UNITS);
  if (q >= 2147483647.0) return INT32_MAX;
  if (q <= -2147483647.0) return -INT32_MAX;
  return static_cast<int32_t>(q);
}

// fmod keeps the sign of its input, hence the added turn: -pi/2 becomes 3pi/2 and then 49152. An
// angle just under a full turn can round to 65536, which the mask wraps to 0.
uint16_t heading(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, TAU);
  if (a < 0) a += TAU;
  return static_cast<uint16_t>(static_cast<uint32_t>(std::lround(a / TAU * 65536.0)) & 0xFFFFu);
}

Q quantize(const SnapshotCodec::ShipState& s) {
  Q q;
  q.id = s.player_id;
  q.x = fixed(s.x);
  q.y = fixed(s.y);
  q.z = fixed(s.z);
  q.rot = heading(s.rot);
  q.vel_x = fixed(s.vel_x);
  q.vel_z = fixed(s.vel_z);
  q.energy = fixed(s.energy);
  q.flags = static_cast<uint8_t>((s.alive ? 1 : 0) | (s.cloak ? 2 : 0));
  return q;
}

SnapshotCodec::ShipState expand(const Q& q) {
  SnapshotCodec::ShipState s;
  s.player_id = q.id;
  s.x = q.x / SnapshotCodec::UNITS;
  s.y = q.y / SnapshotCodec::UNITS;
  s.z = q.z / SnapshotCodec::UNITS;
  s.rot = q.rot / 65536.0 * TAU;
  s.vel_x = q.vel_x / SnapshotCodec::UNITS;
  s.vel_z = q.vel_z / SnapshotCodec::UNITS;
  s.energy = q.energy / SnapshotCodec::UNITS;
  s.alive = q.flags & 1;
  s.cloak = q.flags & 2;
  return s;
}

struct Writer {
  std::string out;
  void u8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  // The shift by 63 gives 0 or all ones, so small values of either sign stay short: 0, -1, 1, -3
  // become 0, 1, 2, 5.
  void zvarint(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void f64(double v) {
    // Reader::f64 fails the frame on a non-finite value, so none may be written.
    if (!std::isfinite(v)) v = 0;
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(bits >> (8 * i)));
  }
};

// Once ok is false it stays false, and reads past the end yield 0, so callers may do several reads
// and test ok once afterwards.
struct Reader {
  std::string_view in;
  std::size_t pos = 0;
  bool ok = true;
  uint8_t u8() {
    if (pos >= in.size()) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(in[pos++]);
  }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b = u8();
      if (!ok) return 0;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    ok = false;
    return 0;
  }
  int64_t zvarint() {
    uint64_t u = varint();
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  double f64() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(u8()) << (8 * i);
    double v = std::bit_cast<double>(bits);
    if (!std::isfinite(v)) ok = false;
    return v;
  }
  std::size_t left() const { return in.size() - pos; }
};

// Differences are taken in 64 bits because that of two int32_t values can need 33. The heading's
// goes through int16_t to take the short way round: from 65530 to 10 is +16, not -65520.
void write_fields(Writer& w, const Q& base, const Q& now) {
  uint8_t mask = 0;
  const int64_t d[7] = {int64_t(now.x) - base.x, int64_t(now.y) - base.y, int64_t(now.z) - base.z,
                        static_cast<int16_t>(static_cast<uint16_t>(now.rot - base.rot)),
                        int64_t(now.vel_x) - base.vel_x, int64_t(now.vel_z) - base.vel_z,
                        int64_t(now.energy) - base.energy};
  for (int i = 0; i < 7; ++i)
    if (d[i] != 0) mask |= static_cast<uint8_t>(1u << i);
  if (now.flags != base.flags) mask |= 0x80;
  w.u8(mask);
  for (int i = 0; i < 7; ++i)
    if (mask & (1u << i)) w.zvarint(d[i]);
  if (mask & 0x80) w.u8(now.flags);
}

bool add32(int32_t& field, int64_t delta) {
  int64_t v = int64_t(field) + delta;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  field = static_cast<int32_t>(v);
  return true;
}

// Applies a field block in place, so q must hold the baseline values on entry. On false it may be
// half changed; decode therefore passes only copies.
bool read_fields(Reader& r, Q& q) {
  uint8_t mask = r.u8();
  int32_t* fields[7] = {&q.x, &q.y, &q.z, nullptr, &q.vel_x, &q.vel_z, &q.energy};
  for (int i = 0; i < 7 && r.ok; ++i) {
    if (!(mask & (1u << i))) continue;
    int64_t d = r.zvarint();
    // Bounding the difference first keeps the 64-bit sum in add32 from overflowing.
    if (d > (int64_t(1) << 33) || d < -(int64_t(1) << 33)) return false;
    if (i == 3) {
      if (d < -32768 || d > 32767) return false;
      q.rot = static_cast<uint16_t>(q.rot + static_cast<uint16_t>(static_cast<int16_t>(d)));
    } else if (!add32(*fields[i], d)) {
      return false;
    }
  }
  if (mask & 0x80) {
    uint8_t f = r.u8();
    if (f & ~3u) return false;
    q.flags = f;
  }
  return r.ok;
}

bool same(const Q& a, const Q& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.rot == b.rot && a.vel_x == b.vel_x && a.vel_z == b.vel_z &&
         a.energy == b.energy && a.flags == b.flags;
}

}  // namespace

SnapshotCodec::Prepared SnapshotCodec::prepare(const Snapshot& s) {
  auto now = std::make_shared<std::vector<Q>>();
  now->reserve(s.players.size());
  for (const auto& p : s.players) now->push_back(quantize(p));
  std::sort(now->begin(), now->end(), [](const Q& a, const Q& b) { return a.id < b.id; });
  // Removes repeated ids, which needs the sort above; decode refuses a list holding the same id
  // twice.
  now->erase(std::unique(now->begin(), now->end(), [](const Q& a, const Q& b) { return a.id == b.id; }), now->end());
  // Cuts the highest ids, since the list is sorted, and keeps the frame within the limit decode
  // enforces.
  if (now->size() > MAX_SHIPS) now->resize(MAX_SHIPS);
  Prepared p;
  p.server_time = s.server_time;
  p.match_time = s.match_time;
  p.scores = s.scores;
  p.ships = std::move(now);
  return p;
}

std::string SnapshotCodec::encode(const Snapshot& s) { return encode(prepare(s)); }

std::string SnapshotCodec::encode(const Prepared& s) {
  static const std::vector<Q> empty;
  const std::vector<Q>& now = s.ships ? *s.ships : empty;
  const bool key = !baseline_.valid;
  const std::vector<Q>& base = key || !baseline_.ships ? empty : *baseline_.ships;
  Writer w;
  w.out.reserve(32 + now.size() * 12);
  uint8_t head = 0x10 | (key ? 1 : 0) | (s.scores.empty() ? 0 : 2);
  w.u8(head);
  w.varint(next_seq_);
  if (!key) w.varint(baseline_.seq);
  w.f64(s.server_time);
  w.f64(s.match_time);
  if (!s.scores.empty()) {
    w.varint(s.scores.size());
    for (auto& [team, score] : s.scores) {
      w.zvarint(team);
      w.zvarint(score);
    }
  }
  // Merge the two sorted lists.
  std::vector<std::size_t> removed, updated;
  std::vector<std::size_t> added;  // indices into now
  std::vector<std::size_t> updated_now;
  std::size_t i = 0, j = 0;
  while (i < base.size() || j < now.size()) {
    // With baseline ids 1, 2, 4 and current ids 2, 3, 4, index 0 is removed, id 3 is added, and 2
    // and 4 are compared. The end tests come first so that neither list is read past its end.
    if (j == now.size() || (i < base.size() && base[i].id < now[j].id)) {
      removed.push_back(i++);
    } else if (i == base.size() || now[j].id < base[i].id) {
      added.push_back(j++);
    } else {
      if (!same(base[i], now[j])) {
        updated.push_back(i);
        updated_now.push_back(j);
      }
      ++i;
      ++j;
    }
  }
  w.varint(removed.size());
  std::size_t next = 0;
  // Gaps count from just after the previous index: 2, 3, 7 is written as 2, 0, 3.
  for (std::size_t k : removed) {
    w.varint(k - next);
    next = k + 1;
  }
  w.varint(updated.size());
  next = 0;
  for (std::size_t u = 0; u < updated.size(); ++u) {
    w.varint(updated[u] - next);
    next = updated[u] + 1;
    write_fields(w, base[updated[u]], now[updated_now[u]]);
  }
  w.varint(added.size());
  int64_t prev = 0;
  const Q zero;
  for (std::size_t k : added) {
    w.zvarint(int64_t(now[k].id) - prev);
    prev = now[k].id;
    write_fields(w, zero, now[k]);
  }
  // baseline_ stays as it is, so encoding again without a commit uses the same baseline and the
  // same sequence number.
  pending_.valid = true;
  pending_.seq = next_seq_;
  pending_.ships = s.ships;
  has_pending_ = true;
  return std::move(w.out);
}

// Does nothing without a pending frame, so a repeated call neither loses the baseline nor skips a
// number.
void SnapshotCodec::commit() {
  if (!has_pending_) return;
  baseline_ = std::move(pending_);
  pending_ = State{};
  has_pending_ = false;
  ++next_seq_;
}

// Must run before `other` commits, because commit clears the pending frame copied here. The
// baselines are not compared; the caller has to match the two links first.
void SnapshotCodec::adopt_pending(const SnapshotCodec& other) {
  pending_ = other.pending_;
  has_pending_ = other.has_pending_;
  next_seq_ = other.next_seq_;
}

// next_seq_ is kept, so numbering goes on rising across the key frame. A pending frame is dropped,
// and a later commit() does nothing until encode runs again.
void SnapshotCodec::reset() {
  baseline_ = State{};
  pending_ = State{};
  has_pending_ = false;
}

bool SnapshotCodec::decode(std::string_view bytes, Snapshot& out) {
  Reader r{bytes};
  uint8_t head = r.u8();
  if (!r.ok || (head & 0xF0) != 0x10 || (head & 0x0C)) return false;
  const bool key = head & 1;
  uint64_t seq = r.varint();
  if (!key) {
    uint64_t base_seq = r.varint();
    if (!r.ok || !baseline_.valid || base_seq != baseline_.seq) return false;
  }
  Snapshot s;
  s.server_time = r.f64();
  s.match_time = r.f64();
  if (head & 2) {
    uint64_t n = r.varint();
    // Each score takes at least two bytes, so the count cannot exceed half of what is left.
    // Testing n against 64 first keeps n * 2 from overflowing.
    if (!r.ok || n > 64 || n * 2 > r.left()) return false;
    for (uint64_t k = 0; k < n && r.ok; ++k) {
      int64_t team = r.zvarint();
      int64_t score = r.zvarint();
      if (team < INT32_MIN || team > INT32_MAX) return false;
      s.scores.emplace_back(static_cast<int>(team), score);
    }
  }
  if (!r.ok) return false;
  const std::vector<Q> empty;
  const std::vector<Q>& base = key || !baseline_.ships ? empty : *baseline_.ships;
  // Work on a copy: a frame refused halfway must leave the baseline intact. Removed ships are only
  // marked at first, because the updated indices also refer to the unshortened baseline.
  std::vector<Q> ships = base;
  std::vector<bool> gone(base.size(), false);

  uint64_t n = r.varint();
  if (!r.ok || n > base.size()) return false;
  std::size_t next = 0;
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t gap = r.varint();
    // gap is tested alone first, so a huge value cannot wrap the sum round to a valid index.
    if (!r.ok || gap >= base.size() || next + gap >= base.size()) return false;
    std::size_t idx = next + gap;
    gone[idx] = true;
    next = idx + 1;
  }
  n = r.varint();
  if (!r.ok || n > base.size()) return false;
  next = 0;
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t gap = r.varint();
    if (!r.ok || gap >= base.size() || next + gap >= base.size()) return false;
    std::size_t idx = next + gap;
    if (gone[idx] || !read_fields(r, ships[idx])) return false;
    next = idx + 1;
  }
  n = r.varint();
  // An added ship needs at least an id byte and a mask byte, which bounds the count before memory
  // is reserved.
  if (!r.ok || n > MAX_SHIPS || n * 2 > r.left()) return false;
  std::vector<Q> kept;
  kept.reserve(ships.size() + n);
  for (std::size_t k = 0; k < ships.size(); ++k)
    if (!gone[k]) kept.push_back(ships[k]);
  int64_t prev = 0;
  for (uint64_t k = 0; k < n; ++k) {
    int64_t step = r.zvarint();
    if (step > (int64_t(1) << 33) || step < -(int64_t(1) << 33)) return false;
    int64_t id = prev + step;
    if (!r.ok || id < INT32_MIN || id > INT32_MAX || (k > 0 && id <= prev)) return false;
    prev = id;
    Q q;
    q.id = static_cast<int32_t>(id);
    if (!read_fields(r, q)) return false;
    kept.push_back(q);
  }
  if (r.left() != 0) return false;
  // The next frame's indices count in this order, which is also the order prepare gives the
  // encoder's list.
  std::sort(kept.begin(), kept.end(), [](const Q& a, const Q& b) { return a.id < b.id; });
  for (std::size_t k = 1; k < kept.size(); ++k)
    if (kept[k].id == kept[k - 1].id) return false;  // an added ship that was already there
  if (kept.size() > MAX_SHIPS) return false;

  s.players.reserve(kept.size());
  for (const Q& q : kept) s.players.push_back(expand(q));
  baseline_.valid = true;
  baseline_.seq = seq;
  baseline_.ships = std::make_shared<const std::vector<Q>>(std::move(kept));
  out = std::move(s);
  return true;
}

SnapshotCodec::Snapshot SnapshotCodec::from_variant(const vz::Variant& v) {
  Snapshot s;
  if (!v.is_object()) return s;
  auto num = [](const vz::Variant& o, const char* k) {
    auto it = o.find(k);
    return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  auto flag = [](const vz::Variant& o, const char* k) {
    auto it = o.find(k);
    return it != o.end() && it->is_boolean() && it->get<bool>();
  };
  s.server_time = num(v, "server_time");
  s.match_time = num(v, "match_time");
  // Eleven characters fit "-2147483648", the longest int32_t in text. Comparing used with the
  // length refuses trailing characters, as in "12a".
  auto to_id = [](const std::string& key, long long& out) {
    if (key.empty() || key.size() > 11) return false;
    std::size_t used = 0;
    try {
      out = std::stoll(key, &used);
    } catch (...) {
      return false;
    }
    return used == key.size() && out >= INT32_MIN && out <= INT32_MAX;
  };
  if (auto it = v.find("scores"); it != v.end() && it->is_object()) {
    for (auto& [k, val] : it->items()) {
      long long team = 0;
      if (!to_id(k, team) || !val.is_number()) continue;
      double d = val.get<double>();
      if (!std::isfinite(d)) continue;
      // The clamp lies just below 2^53, so whole numbers in this range are exact in a double, and
      // llround stays within its range.
      s.scores.emplace_back(static_cast<int>(team), static_cast<long long>(std::llround(std::clamp(d, -9e15, 9e15))));
    }
  }
  if (auto it = v.find("players"); it != v.end() && it->is_object()) {
    for (auto& [k, rec] : it->items()) {
      long long id = 0;
      if (!to_id(k, id) || !rec.is_object()) continue;
      ShipState p;
      p.player_id = static_cast<int>(id);
      p.x = num(rec, "x");
      p.y = num(rec, "y");
      p.z = num(rec, "z");
      p.rot = num(rec, "rot");
      p.vel_x = num(rec, "vel_x");
      p.vel_z = num(rec, "vel_z");
      p.energy = num(rec, "energy");
      p.alive = flag(rec, "alive");
      p.cloak = flag(rec, "cloak");
      s.players.push_back(p);
    }
  }
  return s;
}

vz::Variant SnapshotCodec::to_variant(const Snapshot& s) {
  vz::Variant v = vz::Variant::object();
  v["server_time"] = s.server_time;
  v["match_time"] = s.match_time;
  vz::Variant scores = vz::Variant::object();
  for (auto& [team, score] : s.scores) scores[std::to_string(team)] = score;
  v["scores"] = std::move(scores);
  vz::Variant players = vz::Variant::object();
  for (const auto& p : s.players) {
    players[std::to_string(p.player_id)] = {{"x", p.x},         {"y", p.y},         {"z", p.z},
                                            {"rot", p.rot},     {"vel_x", p.vel_x}, {"vel_z", p.vel_z},
                                            {"energy", p.energy}, {"alive", p.alive}, {"cloak", p.cloak}};
  }
  v["players"] = std::move(players);
  return v;
}

}  // namespace game
