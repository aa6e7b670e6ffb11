/*
 * Checks ConsoleAlarmSystem from two sides: the sample data of its clips, and the player state and
 * signals that follow a level change. The fixture puts one alarm into a scene tree and records the
 * level of each start and the number of stops, so a test can compare its whole signal history at
 * once. These records build up within a test, but GoogleTest makes a new fixture for each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/ui/components/console_alarm_system.h"

using game::ConsoleAlarmSystem;

namespace {

struct Alarm : ::testing::Test {
  vz::SceneTree tree;
  ConsoleAlarmSystem* alarm = nullptr;
  std::vector<int> started;
  int stopped = 0;

  void SetUp() override {
    tree.os().quiet = true;
    alarm = tree.get_root()->add_child(std::make_unique<ConsoleAlarmSystem>());
    alarm->alarm_started.connect(alarm, [this](int l) { started.push_back(l); });
    alarm->alarm_stopped.connect(alarm, [this] { ++stopped; });
  }
  // Cuts t * 44100 down to a whole index, so 0.12 s reads a sample at about 5292. The index goes
  // straight into the data, so t has to lie inside the clip.
  static int sample_at(const vz::AudioStream& s, double t) { return s.data[static_cast<size_t>(t * 44100.0)]; }
};

TEST_F(Alarm, ClipsHaveTheirLengthsAndLoopFromTheStart) {
  struct Case {
    int level;
    int samples;
  } cases[] = {{1, 88200}, {2, 44100}, {3, 44100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    auto clip = alarm->get_clip(c.level);
    // ASSERT rather than EXPECT, because the lines below dereference the clip.
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->get_sample_count(), c.samples);
    EXPECT_EQ(clip->mix_rate, 44100);
    EXPECT_TRUE(clip->loop);
    // A seamless loop: the first sample is silence (or the sweep's start at 0).
    EXPECT_EQ(clip->data.front(), 0);
  }
  EXPECT_FALSE(alarm->get_clip(0));
  EXPECT_FALSE(alarm->get_clip(4));
}

TEST_F(Alarm, WaveformsFollowTheirEnvelopes) {
  auto warn = alarm->get_clip(1);
  // Between and after the two beeps there is silence.
  EXPECT_EQ(sample_at(*warn, 0.12), 0);
  for (int i = static_cast<int>(0.25 * 44100) + 1; i < warn->get_sample_count(); ++i) ASSERT_EQ(warn->data[i], 0) << i;
  // Rise over the first 10 ms: sample i is sin(2 pi 880 t) * (t / 0.01) * 0.5, cut toward zero.
  const int i = 200;
  const double t = i / 44100.0;
  // For i = 200 the sine has run 3.991 cycles and is about -0.057; times 0.4535 and 0.5 this gives
  // -0.0129, or -423.2 when scaled. The cast makes it -423, where rounding down would give -424.
  const double v = std::sin(2.0 * std::numbers::pi * 880.0 * t) * (t / 0.01) * 0.5;
  EXPECT_EQ(warn->data[i], static_cast<int>(v * 32767.0));
  int peak = 0;
  for (int16_t s : warn->data) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // Half of 32767 is 16383. The margin is there because samples need not fall exactly on a crest
  // of the sine.
  EXPECT_NEAR(peak, 16383, 40);

  auto crit = alarm->get_clip(2);
  // The second half of every sixth of a second is silent.
  for (int p = 0; p < 6; ++p)
    for (int k = static_cast<int>(std::ceil((p / 6.0 + 1.0 / 12.0) * 44100)) + 1;
         k < static_cast<int>((p + 1) / 6.0 * 44100) - 1; ++k)
      ASSERT_EQ(crit->data[k], 0) << k;
  int crit_peak = 0;
  for (int16_t s : crit->data) crit_peak = std::max(crit_peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(crit_peak, 0.55 * 32767);
  EXPECT_LE(crit_peak, 0.6 * 32767 + 1);

  auto klaxon = alarm->get_clip(3);
  int klaxon_peak = 0;
  for (int16_t s : klaxon->data) klaxon_peak = std::max(klaxon_peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(klaxon_peak, 0.6 * 32767);
  EXPECT_LE(klaxon_peak, 0.9 * 32767 + 1);
}

TEST_F(Alarm, LevelChangesSwitchOneClipAndSignal) {
  EXPECT_EQ(alarm->get_alarm_level(), 0);
  EXPECT_FALSE(alarm->is_alarm_playing());
  alarm->set_alarm_level(2);
  EXPECT_TRUE(alarm->is_alarm_playing());
  EXPECT_EQ(alarm->get_player()->stream, alarm->get_clip(2));
  EXPECT_TRUE(alarm->get_player()->is_playing());
  alarm->set_alarm_level(2);  // same level: no restart, no signal
  EXPECT_EQ(started, (std::vector<int>{2}));
  alarm->set_alarm_level(3);
  EXPECT_EQ(alarm->get_player()->stream, alarm->get_clip(3));
  EXPECT_EQ(started, (std::vector<int>{2, 3}));
  // Going from 2 straight to 3 counts as a new start only; no stop is announced in between.
  EXPECT_EQ(stopped, 0);

  // A level without a clip stops and is kept.
  alarm->set_alarm_level(4);
  EXPECT_EQ(alarm->get_alarm_level(), 4);
  EXPECT_FALSE(alarm->is_alarm_playing());
  EXPECT_FALSE(alarm->get_player()->is_playing());
  EXPECT_EQ(stopped, 1);
  alarm->set_alarm_level(0);
  EXPECT_EQ(stopped, 2);
  // Stopping while silent still announces it.
  alarm->stop_alarm();
  EXPECT_EQ(stopped, 3);
  alarm->set_alarm_level(1);
  // stop_alarm also resets the level, so asking for level 1 again would count as a change.
  alarm->stop_alarm();
  EXPECT_EQ(alarm->get_alarm_level(), 0);
  EXPECT_FALSE(alarm->is_alarm_playing());
  EXPECT_EQ(started, (std::vector<int>{2, 3, 1}));
}

TEST_F(Alarm, UsesTheFirstFlatPlayerItHolds) {
  auto own = std::make_unique<ConsoleAlarmSystem>("Other");
  // The players go in before the alarm joins the tree, so it can find them there. Moving the
  // unique_ptr leaves the nodes where they are, and mine stays valid.
  auto* mine = own->add_child(std::make_unique<vz::AudioPlayer>("Mine"));
  own->add_child(std::make_unique<vz::AudioPlayer>("Second"));
  auto* other = tree.get_root()->add_child(std::move(own));
  EXPECT_EQ(other->get_player(), mine);
  // Still two children: no further player was added beside the ones supplied.
  EXPECT_EQ(other->get_child_count(), 2);
}

}  // namespace
