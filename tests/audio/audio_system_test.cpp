/*
 * Exercises playback timing, bus levels and distance gain with no audio backend installed, so
 * sound exists only as bookkeeping. The fixture owns a scene tree and takes the audio system from
 * it; players go in under the root and count as voices there while they play. Clip time moves only
 * through tree.step(), so each test chooses its step lengths to land on known positions and then
 * reads back state, gains and the finished signal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"

using namespace vz;

namespace {

std::shared_ptr<AudioStream> tone(double seconds, bool loop = false) {
  std::vector<int16_t> s(static_cast<std::size_t>(seconds * 44100), 1000);
  return AudioStream::from_samples(std::move(s), loop);
}

// The tree must stay declared before the audio reference, since members initialise in order and
// the reference is taken out of the tree.
struct SilentAudio : ::testing::Test {
  SceneTree tree;
  AudioSystem& audio = tree.extension<AudioSystem>();
  template <class P>
  P* add(std::shared_ptr<AudioStream> clip) {
    auto p = std::make_unique<P>();
    p->stream = std::move(clip);
    // The tree takes ownership here; the returned raw pointer is valid only until the player is
    // removed and freed.
    return tree.get_root()->add_child(std::move(p));
  }
};

TEST_F(SilentAudio, OneShotKeepsTimeAndFinishesOnceWhenItsLengthHasPassed) {
  auto* p = add<AudioPlayer>(tone(0.5));
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->play();
  EXPECT_TRUE(p->is_playing());
  tree.step(0.1);  // the frame it started in
  EXPECT_NEAR(p->get_playback_position(), 0.0, 1e-9);
  // The starting frame counted nothing, so four more steps of 0.1 give 0.4, and the fifth reaches
  // the clip's 0.5 and ends it.
  for (int i = 0; i < 4; ++i) tree.step(0.1);
  EXPECT_NEAR(p->get_playback_position(), 0.4, 1e-6);
  EXPECT_TRUE(p->is_playing());
  tree.step(0.1);
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(finished, 1);
  tree.step(0.1);
  EXPECT_EQ(finished, 1);

  // Pitch speeds time up; stop() ends without `finished`; play(from) seeks.
  p->pitch_scale = 2.0f;
  p->play(0.1);
  // A zero-length step uses up the starting frame. The next one adds 0.1 s at double pitch, so the
  // position is 0.1 + 0.1 * 2 = 0.3.
  tree.step(0.0);
  tree.step(0.1);
  EXPECT_NEAR(p->get_playback_position(), 0.3, 1e-6);
  p->stop();
  tree.step(1.0);
  EXPECT_EQ(finished, 1);
}

TEST_F(SilentAudio, LoopsNeverFinishAndPlayersOutsideTheTreeFallSilent) {
  auto* loop = add<AudioPlayer3D>(tone(0.25, true));
  int finished = 0;
  loop->finished.connect([&] { ++finished; });
  loop->play();
  // Three seconds run through a 0.25 s clip many times over, so the position has to wrap to stay
  // below 0.25.
  for (int i = 0; i < 30; ++i) tree.step(0.1);
  EXPECT_TRUE(loop->is_playing());
  EXPECT_EQ(finished, 0);
  EXPECT_LT(loop->get_playback_position(), 0.25);

  EXPECT_EQ(audio._voice_count(), 1u);
  auto owned = tree.get_root()->remove_child(loop);
  EXPECT_FALSE(loop->is_playing());
  EXPECT_EQ(audio._voice_count(), 0u);
  loop->play();  // outside the tree: nothing
  EXPECT_FALSE(loop->is_playing());
  // Frees the player before stepping again, which would show up a voice still pointing at it.
  owned.reset();
  tree.step(0.1);

  // Autoplay starts on entering; a player without a clip plays nothing.
  auto p = std::make_unique<AudioPlayer>();
  p->stream = tone(1.0);
  p->autoplay = true;
  EXPECT_TRUE(tree.get_root()->add_child(std::move(p))->is_playing());
  EXPECT_FALSE(add<AudioPlayer>(nullptr)->is_playing());
}

TEST_F(SilentAudio, BusesScaleAndMuteAndUnknownBusesPlayOnMaster) {
  for (const char* bus : {"Master", "Music", "SFX", "UI"}) EXPECT_TRUE(audio.has_bus(bus)) << bus;
  EXPECT_FLOAT_EQ(audio.get_bus_gain("SFX"), 1.0f);
  audio.set_bus_volume_db("SFX", -6.0f);
  EXPECT_NEAR(audio.get_bus_gain("SFX"), 0.501f, 1e-3);
  audio.set_bus_volume_linear("Master", 0.5f);
  EXPECT_NEAR(audio.get_bus_volume_db("Master"), -6.02f, 0.01f);
  // Gains multiply along the path to Master: 0.501 * 0.5 is about 0.2506. An unknown bus has no
  // level of its own and gets Master's 0.5 alone.
  EXPECT_NEAR(audio.get_bus_gain("SFX"), 0.2506f, 1e-3);
  EXPECT_NEAR(audio.get_bus_gain("Nowhere"), 0.5f, 1e-4);
  audio.set_bus_mute("Master", true);
  EXPECT_EQ(audio.get_bus_gain("UI"), 0.0f);
  audio.set_bus_mute("Master", false);
  audio.set_bus_volume_linear("Music", 0.0f);
  EXPECT_EQ(audio.get_bus_gain("Music"), 0.0f);
  EXPECT_TRUE(std::isinf(AudioSystem::linear_to_db(0.0f)));
  EXPECT_EQ(AudioSystem::db_to_linear(-INFINITY), 0.0f);
  EXPECT_EQ(AudioSystem::db_to_linear(NAN), 0.0f);
}

TEST_F(SilentAudio, PositionalGainFallsWithDistanceAndEndsAtTheRange) {
  auto* p = add<AudioPlayer3D>(tone(1.0));
  p->unit_size = 100.0f;
  p->max_distance = 2000.0f;
  p->bus = "SFX";
  // The listener sits at y = 200, the height of all the positions below, so the distance is just
  // z: 50 is inside unit_size and gives 1, while 400 gives 100 / 400 = 0.25.
  audio.set_listener_transform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 200.0f, 0.0f)));
  p->position = {0.0f, 200.0f, 50.0f};
  EXPECT_FLOAT_EQ(p->get_effective_gain(), 1.0f);
  p->position = {0.0f, 200.0f, 400.0f};
  EXPECT_FLOAT_EQ(p->get_effective_gain(), 0.25f);
  p->position = {0.0f, 200.0f, 1999.0f};
  EXPECT_GT(p->get_effective_gain(), 0.0f);
  p->position = {0.0f, 200.0f, 2001.0f};
  EXPECT_EQ(p->get_effective_gain(), 0.0f);
}

// Both clips run out in the same step. The handler of the first destroys the second player before
// its own signal is sent, so the count must stop at 1 and the system must not touch the freed
// player.
TEST_F(SilentAudio, HandlersMayFreePlayersWhileClipsEnd) {
  auto* a = add<AudioPlayer>(tone(0.05));
  auto* b = add<AudioPlayer>(tone(0.05));
  int heard = 0;
  a->finished.connect([&] {
    ++heard;
    tree.get_root()->remove_child(b).reset();
  });
  b->finished.connect([&] { ++heard; });
  a->play();
  b->play();
  tree.step(0.0);
  tree.step(0.1);
  EXPECT_EQ(heard, 1);
}

}  // namespace
