/*
 * Checks that clip length can be learnt from MP3 headers alone, both through the audio system's
 * loader without a backend and by scanning raw bytes directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/mp3_info.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/platform.h"

using namespace vz;

namespace {

TEST(Mp3Info, HeadlessLoadingKnowsTheLengthFromTheHeaders) {
  SceneTree tree;
  tree.os().quiet = true;
  auto& audio = tree.extension<AudioSystem>();
  auto clip = audio.load_mp3("res://assets/audio/sfx/rocket_launch.mp3");
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->get_length(), 4.0, 0.03);
  EXPECT_EQ(clip->mix_rate, 44100);

  EXPECT_EQ(audio.load_mp3("res://assets/audio/sfx/missing.mp3"), nullptr);
  EXPECT_EQ(tree.os().errors().back(), "Cannot read audio file: res://assets/audio/sfx/missing.mp3");
  // Input with no usable frame is reported as zero frames, not as an error.
  EXPECT_EQ(Mp3Info::scan("not an mp3 at all, just text").frames, 0);
  EXPECT_EQ(Mp3Info::scan(std::string("\xFF\xFB\x90", 3)).frames, 0);  // cut short
}

TEST(Mp3Info, WithoutAnInfoFrameEveryFrameIsCounted) {
  auto bytes = files::read_text("res://assets/audio/sfx/engine_fly.mp3");
  ASSERT_TRUE(bytes);
  Mp3Info tagged = Mp3Info::scan(*bytes);
  // Blank the info frame's tag: the scan then counts frames (one more, the
  // info frame itself, and no gapless trim).
  std::string plain = *bytes;
  for (const char* tag : {"Info", "Xing"}) {
    auto at = plain.find(tag);
    // Only a tag near the start is replaced, so matching bytes inside the sound data stay as they
    // are. The replacement has the same four bytes of length, which keeps the later frames at
    // their offsets.
    if (at != std::string::npos && at < 64) plain.replace(at, 4, "zzzz");
  }
  Mp3Info counted = Mp3Info::scan(plain);
  EXPECT_EQ(counted.frames, tagged.frames + 1);
  EXPECT_NEAR(counted.length_sec, tagged.length_sec, 0.1);
  // The extra frame and the missing trim can only add time; one frame of 1152 samples at 44100 Hz
  // is about 26 ms.
  EXPECT_GT(counted.length_sec, tagged.length_sec);
}

}  // namespace
