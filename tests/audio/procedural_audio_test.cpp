/*
 * Compares the generated sound effects with a table of expected sizes, then checks wave shapes,
 * sample conversion and the timing inside single effects. Clips are built directly from the effect
 * list with a random source passed in, so no scene tree or audio device is needed. Timing checks
 * turn seconds into sample indices and look for sound or silence on either side of an edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/audio_stream.h"
#include "engine/core/random.h"
#include "scripts/audio/procedural_audio.h"

using game::ProceduralAudio;

namespace {

struct EffectRow {
  const char* name;
  double duration;
  int samples;
  bool loop;
};

// The rows must stay in the order of ProceduralAudio::effects(), as the two are compared index by
// index. Sample counts are truncated, not rounded: 0.35 * 44100 falls just below 15435 in floating
// point, so mine_explode has 15434.
const EffectRow kEffects[] = {
    {"bullet_fire", 0.08, 3528, false},    {"bomb_fire", 0.15, 6615, false},
    {"mine_deploy", 0.12, 5292, false},    {"burst_fire", 0.06, 2646, false},
    {"thor_fire", 0.25, 11025, false},     {"repel_fire", 0.18, 7938, false},
    {"bullet_hit", 0.05, 2205, false},     {"bomb_explode", 0.5, 22050, false},
    {"mine_explode", 0.35, 15434, false},  {"mine_trigger", 0.1, 4410, false},
    {"bomb_bounce", 0.08, 3528, false},    {"ship_explode", 0.8, 35280, false},
    {"engine_loop", 0.5, 22050, true},     {"afterburner", 0.3, 13230, false},
    {"cloak_on", 0.4, 17640, false},       {"cloak_off", 0.3, 13230, false},
    {"warp_charge", 1.0, 44100, false},    {"warp_activate", 0.15, 6615, false},
    {"prize_collect", 0.25, 11025, false}, {"upgrade", 0.4, 17640, false},
    {"ui_click", 0.03, 1323, false},       {"ui_hover", 0.02, 882, false},
    {"ui_back", 0.08, 3528, false},        {"notification", 0.3, 13230, false},
    {"low_energy", 0.2, 8820, false},      {"flag_taken", 0.4, 17640, false},
    {"flag_captured", 0.6, 26460, false},  {"flag_returned", 0.2, 8820, false},
    {"black_hole_ambient", 2.0, 88200, true}, {"solar_flare", 0.6, 26460, false},
    {"asteroid_hit", 0.1, 4410, false},
};

// Builds one effect from a new random source. A name that is not in the list gives a null pointer,
// and the callers dereference the result directly, so they must pass listed names.
std::shared_ptr<vz::AudioStream> make(const char* name) {
  vz::Random random;
  for (const auto& e : ProceduralAudio::effects())
    if (std::string(e.name) == name) return e.create(random);
  return nullptr;
}

// Rounds to the nearest sample, so 0.01 s reads index 441. The time must lie inside the clip, as
// the index is not checked.
int16_t at(const vz::AudioStream& s, double t) { return s.data[static_cast<std::size_t>(std::llround(t * 44100.0))]; }

TEST(ProceduralAudio, EveryEffectHasItsSampleCountLengthAndLoop) {
  const auto& effects = ProceduralAudio::effects();
  // Has to stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(effects.size(), std::size(kEffects));
  vz::Random random;
  std::size_t total = 0;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const EffectRow& row = kEffects[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(effects[i].name), row.name);  // the manager's build order
    auto clip = effects[i].create(random);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->get_sample_count(), row.samples);
    EXPECT_EQ(clip->get_sample_count(), static_cast<int>(row.duration * 44100.0));
    EXPECT_NEAR(clip->get_length(), row.duration, 1.0 / 44100.0);
    EXPECT_EQ(clip->mix_rate, 44100);
    EXPECT_EQ(clip->loop, row.loop);
    total += clip->data.size();
  }
  EXPECT_EQ(total, 465254u);
}

TEST(ProceduralAudio, PrimitivesAtTheStartOfACycle) {
  EXPECT_DOUBLE_EQ(ProceduralAudio::square_wave(440, 0), 1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::pulse_wave(440, 0), 1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::saw_wave(440, 0), -1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::triangle_wave(440, 0), 1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::sine_wave(440, 0), 0.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::triangle_wave(1, 0.5), -1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::square_wave(1, 0.6), -1.0);
  EXPECT_DOUBLE_EQ(ProceduralAudio::pulse_wave(1, 0.3), -1.0);
  // The third argument widens the high part of the cycle: at phase 0.3 the default pulse is
  // already low, while a width of 0.4 is still high.
  EXPECT_DOUBLE_EQ(ProceduralAudio::pulse_wave(1, 0.3, 0.4), 1.0);
  vz::Random random;
  for (int i = 0; i < 1000; ++i) {
    double n = ProceduralAudio::noise(random);
    ASSERT_GE(n, -1.0);
    ASSERT_LT(n, 1.0);
  }
}

TEST(ProceduralAudio, ClipBuilderTruncatesAndClampsNeverWraps) {
  auto clip = ProceduralAudio::_create_wav({1.0f, -1.0f, 0.5f, -0.5f, 1.2f, -1.2f, 0.0f, 40.0f}, true);
  // The scale is 32767 with the fraction cut off, so 0.5 becomes 16383 from 16383.5. Only values
  // beyond the range are clamped: 1.2 would be 39320 and becomes 32767, and -1.2 reaches -32768
  // although -1.0 gives -32767.
  EXPECT_EQ(clip->data, (std::vector<int16_t>{32767, -32767, 16383, -16383, 32767, -32768, 0, 32767}));
  EXPECT_TRUE(clip->loop);
  EXPECT_FALSE(ProceduralAudio::_create_wav({0.1f})->loop);
}

TEST(ProceduralAudio, TimingEdgesOfTheTonalEffects) {
  // First samples: square, pulse and triangle start at +1 (scaled by mix,
  // envelope and gain); a sine starts at 0.
  EXPECT_EQ(make("ui_click")->data[0], static_cast<int16_t>(0.3 * 0.3 * 32767));
  EXPECT_EQ(make("ui_hover")->data[0], 0);
  EXPECT_EQ(make("mine_trigger")->data[0], static_cast<int16_t>(0.4f * 0.4f * 32767));

  // "low_energy": four 25 ms tones every 50 ms; its very first sample is silent.
  auto low = make("low_energy");
  EXPECT_EQ(low->data[0], 0);
  EXPECT_NE(at(*low, 0.01), 0);
  // 35 ms falls in the gap between the first tone's end at 25 ms and the second's start at 50 ms;
  // 60 ms is inside the second, and 185 ms is after the last ends at 175 ms.
  EXPECT_EQ(at(*low, 0.035), 0);
  EXPECT_NE(at(*low, 0.06), 0);
  EXPECT_EQ(at(*low, 0.185), 0);

  // "notification": four 30 ms tones starting at 0, 75, 150 and 225 ms.
  auto note = make("notification");
  for (double start : {0.0, 0.075, 0.15, 0.225}) {
    EXPECT_NE(at(*note, start + 0.001), 0) << start;
    // 40 ms after a start is 10 ms past the end of that tone and still before the next one.
    EXPECT_EQ(at(*note, start + 0.04), 0) << start;
  }

  // "mine_trigger" holds full level for 50 ms, then falls in a line to 0.
  auto trig = make("mine_trigger");
  const int16_t full = trig->data[0];
  // Absolute values are compared because the wave flips between plus and minus at the same level.
  EXPECT_EQ(std::abs(at(*trig, 0.02)), full);
  EXPECT_EQ(std::abs(at(*trig, 0.049)), full);
  // 75 ms is halfway down the fall, so the level is about half; 0.52 leaves a little room for
  // rounding.
  EXPECT_LT(std::abs(at(*trig, 0.075)), full * 0.52);
  EXPECT_LT(std::abs(trig->data.back()), 10);

  // "upgrade": each note's envelope restarts at 0.1, 0.2 and 0.3 s.
  auto up = make("upgrade");
  for (double change : {0.1, 0.2, 0.3}) {
    int before = std::abs(at(*up, change - 0.0005));
    int after = std::abs(at(*up, change + 0.0001));
    // Just before a change the old note has nearly died away and just after it the new one is
    // close to full, so a fivefold jump proves the restart.
    EXPECT_GT(after, before * 5) << change;
  }
}

// Two differently seeded sources must give the same warp charge, which shows that it does not
// depend on random numbers, while the explosion must differ between them.
TEST(ProceduralAudio, DeterministicEffectsRepeatAndNoisyOnesFollowTheSource) {
  vz::Random a, b;
  a.seed(1);
  b.seed(2);
  EXPECT_EQ(ProceduralAudio::create_warp_charge(a)->data, ProceduralAudio::create_warp_charge(b)->data);
  EXPECT_NE(ProceduralAudio::create_bomb_explode(a)->data, ProceduralAudio::create_bomb_explode(b)->data);
}

}  // namespace
