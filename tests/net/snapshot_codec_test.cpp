/*
 * Checks that ship snapshots survive encoding to bytes and decoding, as full key frames and as
 * deltas against an earlier frame. The helpers build snapshots and work out independently what a
 * receiver should hold after rounding, so the codec is never compared with itself alone. An
 * encoder and a decoder each carry state: encoding leaves a frame pending, committing makes it the
 * baseline for the next one, and the decoder moves on when it accepts a frame. The tests therefore
 * depend on call order, and commit, skip, share or reset frames to keep both ends in step or push
 * them apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "scripts/game/snapshot_codec.h"

using game::SnapshotCodec;
using Ship = SnapshotCodec::ShipState;
using Snap = SnapshotCodec::Snapshot;

namespace {

constexpr double TAU = 6.283185307179586;
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Derives the remaining fields from the arguments so that ships differ in more than position. For
// example ship(2, 10, 20) has velocity 1 and -2, energy 998 and, its id being even, the cloak on.
Ship ship(int id, double x, double z = 0, double rot = 0, bool alive = true) {
  Ship s;
  s.player_id = id;
  s.x = x;
  s.z = z;
  s.y = 0.5;
  s.rot = rot;
  s.vel_x = x / 10;
  s.vel_z = -z / 10;
  s.energy = 1000.0 - id;
  s.alive = alive;
  s.cloak = id % 2 == 0;
  return s;
}

// The scores are the same in each snapshot and include a negative one, so signed values are
// covered too.
Snap snap(std::vector<Ship> ships, double t = 1.0) {
  Snap s;
  s.server_time = t;
  s.match_time = 300 - t;
  s.scores = {{1, 3}, {2, -1}};
  s.players = std::move(ships);
  return s;
}

// What the receiver should see: the fixed-point value of each field.
double fx(double v) {
  // NaN has to leave here, because rounding and clamping would both pass it on. Infinities go
  // through and end at the clamp.
  if (std::isnan(v)) return 0;
  // Steps of one sixteenth: -3.3 times 16 is -52.8, rounds to -53 and is read back as -3.3125.
  double q = std::round(v * 16);
  // The range is symmetric, so an infinity or 1e300 becomes plus or minus 134217727.9375.
  q = std::clamp(q, -2147483647.0, 2147483647.0);
  return q / 16;
}
double angle(double a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign of its input, hence the extra turn for negative results: 13.0 gives about
  // 0.434, and -0.01 gives about 6.273.
  a = std::fmod(a, TAU);
  return a < 0 ? a + TAU : a;
}

void expect_same(const Snap& sent, const Snap& got) {
  std::vector<Ship> want = sent.players;
  // The receiver is expected to list ships by ascending id, one per id. Sorting comes first
  // because unique removes only neighbours that are equal.
  std::sort(want.begin(), want.end(), [](const Ship& a, const Ship& b) { return a.player_id < b.player_id; });
  want.erase(std::unique(want.begin(), want.end(), [](auto& a, auto& b) { return a.player_id == b.player_id; }), want.end());
  // A fatal check, as the loop below indexes both lists by the same position.
  ASSERT_EQ(got.players.size(), want.size());
  EXPECT_EQ(got.server_time, std::isfinite(sent.server_time) ? sent.server_time : 0);
  EXPECT_EQ(got.scores, sent.scores);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Ship &w = want[i], &g = got.players[i];
    SCOPED_TRACE(w.player_id);
    EXPECT_EQ(g.player_id, w.player_id);
    EXPECT_DOUBLE_EQ(g.x, fx(w.x));
    EXPECT_DOUBLE_EQ(g.y, fx(w.y));
    EXPECT_DOUBLE_EQ(g.z, fx(w.z));
    EXPECT_DOUBLE_EQ(g.vel_x, fx(w.vel_x));
    EXPECT_DOUBLE_EQ(g.vel_z, fx(w.vel_z));
    EXPECT_DOUBLE_EQ(g.energy, fx(w.energy));
    // Headings are compared the short way round the circle. With 6.2831 sent and 0 received, d is
    // 6.2831 but TAU - d is about 0.000085, inside the tolerance of about 0.000096.
    double d = std::fabs(g.rot - angle(w.rot));
    EXPECT_LE(std::min(d, TAU - d), TAU / 65536);
    EXPECT_GE(g.rot, 0);
    // Strictly below a full turn: a heading that rounds up to TAU must come back as 0.
    EXPECT_LT(g.rot, TAU);
    EXPECT_EQ(g.alive, w.alive);
    EXPECT_EQ(g.cloak, w.cloak);
  }
}

TEST(SnapshotCodec, FramesRoundTripAsDeltas) {
  struct Case {
    const char* what;
    std::vector<Snap> frames;
  } cases[] = {
      {"key frame then unchanged", {snap({ship(2, 10, 20), ship(5, -3.3, 7)}), snap({ship(2, 10, 20), ship(5, -3.3, 7)})}},
      {"adds and removes",
       {snap({ship(2, 1), ship(5, 2), ship(9, 3)}), snap({ship(5, 2.5), ship(9, 3), ship(12, 4), ship(3, 5)}),
        snap({ship(3, 5)}), snap({}), snap({ship(7, -100, 4000)}), snap({ship(7, -100, 4000), ship(1, 0)})}},
      {"every field changes", {snap({ship(4, 1, 1, 0.1)}), snap({ship(4, -3999.9, 3999.9, 6.2, false)})}},
      {"non-finite and huge values",
       {snap({ship(2, nan, inf, nan), ship(3, -inf, 1e300, inf)}, nan), snap({ship(2, 1, 2, 3), ship(3, 4, 5, -inf)})}},
      {"headings wrap round the turn", {snap({ship(2, 0, 0, 6.28)}), snap({ship(2, 0, 0, -0.01)}), snap({ship(2, 0, 0, 13.0)})}},
      {"extreme and negative ids, duplicates",
       {snap({ship(2147483647, 1), ship(-5, 2), ship(-5, 9)}), snap({ship(-2147483647, 3), ship(2147483647, 1)})}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One pair per case, so the first frame has no baseline and each later one builds on the frame
    // before it.
    SnapshotCodec enc, dec;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      SCOPED_TRACE(f);
      std::string bytes = enc.encode(c.frames[f]);
      // Without the commit the next frame would be built on an older baseline than the one the
      // decoder has already moved to.
      enc.commit();
      Snap got;
      ASSERT_TRUE(dec.decode(bytes, got));
      expect_same(c.frames[f], got);
    }
  }
}

TEST(SnapshotCodec, SixtyFourShipsInMotionFitSixteenBytesEach) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-3800, 3800), vel(-250, 250), turn(-3, 3);
  std::vector<Ship> ships;
  for (int i = 0; i < 64; ++i) {
    Ship s;
    // Ids are scattered up to 2000000001, so the size limit has to hold without small or
    // consecutive ids.
    s.player_id = 2 + static_cast<int>(rng() % 2000000000u);
    s.x = pos(rng);
    s.z = pos(rng);
    // Drawn from the position range, so headings start many turns away from zero.
    s.rot = pos(rng);
    s.vel_x = vel(rng);
    s.vel_z = vel(rng);
    s.energy = 1500;
    s.alive = true;
    ships.push_back(s);
  }
  SnapshotCodec enc, dec;
  std::size_t total = 0;
  const int ticks = 120;
  for (int t = 0; t <= ticks; ++t) {
    for (auto& s : ships) {
      s.vel_x += vel(rng) / 60;
      s.vel_z += vel(rng) / 60;
      s.x += s.vel_x / 60;
      s.z += s.vel_z / 60;
      s.rot += turn(rng) / 60;
      // Energy changes on each tick and wraps: after 1995 comes 2002.5, which becomes 2.5.
      s.energy = std::fmod(s.energy + 7.5, 2000);
    }
    Snap sn = snap(ships, t / 60.0);
    std::string bytes = enc.encode(sn);
    enc.commit();
    Snap got;
    ASSERT_TRUE(dec.decode(bytes, got));
    // The first frame is a key frame and is left out, which is why the sum is divided by ticks,
    // not by ticks + 1. The limit is 120 * 64 * 16 = 122880 bytes.
    if (t > 0) total += bytes.size();
    // One full comparison at the end is enough to show drift, since any error kept in the baseline
    // would carry through the deltas.
    if (t == ticks) expect_same(sn, got);
  }
  EXPECT_LE(static_cast<double>(total) / ticks / ships.size(), 16.0);
}

TEST(SnapshotCodec, BaselinesStayInStep) {
  SnapshotCodec enc, dec;
  Snap a = snap({ship(2, 1), ship(3, 2)}), b = snap({ship(2, 5), ship(3, 2)}), c = snap({ship(2, 9)});
  Snap got;
  ASSERT_TRUE(dec.decode(enc.encode(a), got));
  enc.commit();
  // A frame that was never sent (the transport refused it) is not a baseline.
  enc.encode(b);
  // Encoding again replaces the pending frame of b, so this delta still starts from a, the last
  // state the decoder saw.
  std::string next = enc.encode(c);
  enc.commit();
  ASSERT_TRUE(dec.decode(next, got));
  expect_same(c, got);
  // A lost frame breaks the chain: the decoder refuses the next one and keeps its state ...
  enc.encode(a);
  enc.commit();
  std::string after_gap = enc.encode(b);
  enc.commit();
  EXPECT_FALSE(dec.decode(after_gap, got));
  expect_same(c, got);
  // ... until a key frame.
  enc.reset();
  // The reset drops the encoder's baseline, so this frame stands on its own and is accepted by a
  // decoder still holding c.
  ASSERT_TRUE(dec.decode(enc.encode(b), got));
  expect_same(b, got);
}

// The server prepares each tick once; peers at different baselines each get
// a frame their own decoder accepts.
TEST(SnapshotCodec, OnePreparedTickServesPeersAtDifferentBaselines) {
  SnapshotCodec fresh_enc, old_enc, fresh_dec, old_dec;
  Snap a = snap({ship(2, 1), ship(3, 2)}), b = snap({ship(2, 5), ship(4, 7)});
  Snap got;
  ASSERT_TRUE(old_dec.decode(old_enc.encode(a), got));
  old_enc.commit();
  const SnapshotCodec::Prepared tick = SnapshotCodec::prepare(b);
  const std::string key = fresh_enc.encode(tick), delta = old_enc.encode(tick);
  fresh_enc.commit();
  old_enc.commit();
  // The same tick is smaller for the peer that already holds a, which shows that the baseline
  // belongs to each codec and not to the prepared tick.
  EXPECT_LT(delta.size(), key.size());
  ASSERT_TRUE(fresh_dec.decode(key, got));
  expect_same(b, got);
  ASSERT_TRUE(old_dec.decode(delta, got));
  expect_same(b, got);
  // The shared tick is a baseline for both.
  const SnapshotCodec::Prepared next = SnapshotCodec::prepare(a);
  ASSERT_TRUE(fresh_dec.decode(fresh_enc.encode(next), got));
  expect_same(a, got);
  ASSERT_TRUE(old_dec.decode(old_enc.encode(next), got));
  expect_same(a, got);
}

// Links numbered by one counter share a frame wherever their baselines
// agree: the frame one link encodes, adopted by another, is the one that link
// would have encoded itself, and both decode it and build on it.
TEST(SnapshotCodec, LinksOnOneBaselineShareOneFrame) {
  SnapshotCodec enc_a, enc_b, late, dec_a, dec_b, dec_late;
  const Snap s1 = snap({ship(2, 1), ship(3, 2)}, 1.0), s2 = snap({ship(2, 4), ship(3, 2)}, 2.0),
             s3 = snap({ship(2, 9), ship(5, 3)}, 3.0);
  Snap got;
  uint64_t seq = 40;
  // Prepares a tick and gives its number to each link before the counter moves on. The three ticks
  // use 40, 41 and 42, so a link that joins late is numbered like the rest.
  auto tick = [&](const Snap& s, std::vector<SnapshotCodec*> links) {
    const SnapshotCodec::Prepared p = SnapshotCodec::prepare(s);
    for (SnapshotCodec* c : links) c->set_next_sequence(seq);
    ++seq;
    return p;
  };
  SnapshotCodec::Prepared p = tick(s1, {&enc_a, &enc_b});
  EXPECT_EQ(enc_a.baseline_id(), enc_b.baseline_id());
  std::string shared = enc_a.encode(p);
  // Adoption copies a pending frame, so it must follow enc_a's encode and precede the commits.
  enc_b.adopt_pending(enc_a);
  for (SnapshotCodec* c : {&enc_a, &enc_b}) c->commit();
  ASSERT_TRUE(dec_a.decode(shared, got));
  ASSERT_TRUE(dec_b.decode(shared, got));
  expect_same(s1, got);

  // A link that joins now is on no baseline: its key frame differs, then it
  // shares the others' baseline once all took the same frame.
  p = tick(s2, {&enc_a, &enc_b, &late});
  EXPECT_NE(late.baseline_id(), enc_a.baseline_id());
  shared = enc_a.encode(p);
  // enc_b adopted the previous frame and encodes this one itself; equal bytes show that adopting
  // left it in the state encoding would have.
  const std::string own = enc_b.encode(p);
  EXPECT_EQ(own, shared);
  const std::string key = late.encode(p);
  EXPECT_NE(key, shared);
  for (SnapshotCodec* c : {&enc_a, &enc_b, &late}) c->commit();
  ASSERT_TRUE(dec_a.decode(shared, got));
  ASSERT_TRUE(dec_b.decode(shared, got));
  ASSERT_TRUE(dec_late.decode(key, got));
  expect_same(s2, got);
  // One link got here by a key frame and the other by a delta, yet the baselines count as the
  // same.
  EXPECT_EQ(late.baseline_id(), enc_a.baseline_id());

  p = tick(s3, {&enc_a, &enc_b, &late});
  shared = enc_a.encode(p);
  enc_b.adopt_pending(enc_a);
  // The late link can now take a delta made by another, and its decoder, which has seen only one
  // key frame, must accept it.
  late.adopt_pending(enc_a);
  for (SnapshotCodec* c : {&enc_a, &enc_b, &late}) c->commit();
  for (SnapshotCodec* d : {&dec_a, &dec_b, &dec_late}) {
    ASSERT_TRUE(d->decode(shared, got));
    expect_same(s3, got);
  }
}

TEST(SnapshotCodec, MalformedFramesAreRefusedWithoutHarm) {
  SnapshotCodec enc;
  Snap a = snap({ship(2, 1), ship(3, 2), ship(40, -7)}), b = snap({ship(3, 9), ship(41, 1)});
  std::string key = enc.encode(a);
  enc.commit();
  std::string delta = enc.encode(b);
  for (const std::string* frame : {&key, &delta}) {
    for (std::size_t cut = 0; cut < frame->size(); ++cut) {
      SnapshotCodec dec;
      Snap got;
      // The delta needs its baseline in place first; otherwise it would be refused for that reason
      // and the cut would go untested.
      if (frame == &delta) {
        ASSERT_TRUE(dec.decode(key, got));
      }
      EXPECT_FALSE(dec.decode(frame->substr(0, cut), got)) << cut;
    }
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    SnapshotCodec dec;
    Snap got;
    ASSERT_TRUE(dec.decode(key, got));
    // Odd rounds damage the delta and even ones the key frame. With 1 + i % 4 writes, the key
    // frame gets one or three and the delta two or four.
    std::string m = i % 2 ? delta : key;
    for (int k = 0; k < 1 + i % 4; ++k) m[rng() % m.size()] = static_cast<char>(rng());
    // Damage may still leave a readable frame, for instance when only a value changed, so
    // acceptance is no failure. The ship limit must hold all the same.
    if (dec.decode(m, got)) {
      EXPECT_LE(got.players.size(), SnapshotCodec::MAX_SHIPS);
    }
  }
  SnapshotCodec dec;
  Snap got;
  EXPECT_FALSE(dec.decode(delta, got));  // a delta without its baseline
  EXPECT_FALSE(dec.decode(std::string(), got));
  EXPECT_FALSE(dec.decode(std::string("\x11\x01\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", 12), got));
}

TEST(SnapshotCodec, ConvertsTheSnapshotDictionary) {
  vz::Variant v = {{"server_time", 12.5},
                   {"match_time", 30},
                   {"scores", {{"1", 4}, {"2", 7}}},
                   {"players",
                    {{"7", {{"x", 1.5}, {"y", 0}, {"z", -2}, {"rot", 1}, {"vel_x", 3}, {"vel_z", 4},
                            {"energy", 900}, {"alive", true}, {"cloak", false}}},
                     {"12", {{"x", "bad"}, {"alive", 1}}},
                     {"not a number", {{"x", 1}}}}}};
  Snap s = SnapshotCodec::from_variant(v);
  // The entry whose key is not a number is skipped, while "12" is kept despite its bad fields.
  // Player 7 is expected first, although "12" sorts before "7" as text.
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.players[0].player_id, 7);
  EXPECT_EQ(s.players[0].z, -2);
  EXPECT_TRUE(s.players[0].alive);
  EXPECT_EQ(s.players[1].x, 0);        // wrong types read as defaults
  EXPECT_FALSE(s.players[1].alive);
  EXPECT_EQ(s.scores, (std::vector<std::pair<int, long long>>{{1, 4}, {2, 7}}));
  vz::Variant back = SnapshotCodec::to_variant(s);
  EXPECT_EQ(back["players"]["7"]["energy"], 900.0);
  EXPECT_EQ(back["scores"]["2"], 7);
  EXPECT_EQ(SnapshotCodec::from_variant(back).players.size(), 2u);
  // An array in place of the dictionary gives an empty snapshot instead of an error.
  EXPECT_TRUE(SnapshotCodec::from_variant(vz::Variant::array()).players.empty());
}

}  // namespace
