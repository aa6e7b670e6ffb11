// The device backend, heard through a loopback device that renders into memory.
#ifdef VIRIVEZIR_HAS_CLIENT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/backend/openal_backend.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/services/audio_manager.h"

using namespace vz;

namespace {

// At 44100 Hz a sixtieth of a second is exactly 735 samples, so tree time and rendered time never
// drift apart.
constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrameSamples = 735;

// At 441 Hz one cycle takes exactly 100 samples. The default amplitude of 0.5 leaves headroom, so
// level ratios are not bent by clipping.
std::shared_ptr<AudioStream> sine(double seconds, bool loop, double amplitude = 0.5) {
  std::vector<int16_t> s(static_cast<std::size_t>(seconds * 44100));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * 441.0 * i / 44100.0));
  return AudioStream::from_samples(std::move(s), loop);
}

// The audio system owns the backend; al is a borrowed pointer kept for pulling sound out, valid
// while that backend stays installed.
struct Loopback : ::testing::Test {
  SceneTree tree;
  AudioSystem& audio = tree.extension<AudioSystem>();
  OpenALBackend* al = nullptr;

  void SetUp() override {
    tree.os().quiet = true;
    auto backend = OpenALBackend::open_loopback(44100);
    ASSERT_TRUE(backend) << "no loopback device";
    // Taken before the move below, which leaves the local pointer empty.
    al = backend.get();
    audio.set_backend(std::move(backend));
  }
  struct Heard {
    float peak = 0.0f;
    double rms = 0.0;
  };
  // Runs frames of the tree, rendering each frame's share of sound after it.
  Heard listen(double seconds) {
    Heard h;
    // Two floats per sample, one for each stereo channel.
    std::vector<float> buf(kFrameSamples * 2);
    double sum = 0.0;
    long n = 0;
    // Adding 0.5 rounds to the nearest frame count. Without it a quotient such as 5.9999 for 0.1 s
    // would be cut to 5 frames instead of 6.
    for (int f = 0; f < static_cast<int>(seconds / kFrame + 0.5); ++f) {
      // The step comes first so that changes made since the last frame reach the device before its
      // sound is rendered.
      tree.step(kFrame);
      al->render(buf.data(), kFrameSamples);
      for (float v : buf) {
        h.peak = std::max(h.peak, std::abs(v));
        sum += double(v) * v;
        ++n;
      }
    }
    // A duration that rounds to no frames gives an rms of 0 instead of a division by zero.
    h.rms = n ? std::sqrt(sum / n) : 0.0;
    return h;
  }
  template <class P>
  P* add(std::shared_ptr<AudioStream> clip, const char* bus = "SFX") {
    auto p = std::make_unique<P>();
    p->stream = std::move(clip);
    p->bus = bus;
    return tree.get_root()->add_child(std::move(p));
  }
};

TEST_F(Loopback, APlayedClipIsHeardThenEndsWithFinished) {
  auto* p = add<AudioPlayer>(sine(0.2, false));
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  EXPECT_EQ(listen(0.1).peak, 0.0f);
  p->play();
  EXPECT_GT(listen(0.1).peak, 0.1f);
  EXPECT_TRUE(p->is_playing());
  EXPECT_GT(p->get_playback_position(), 0.05);
  // The clip lasts 0.2 s and 0.1 s has been heard, so another 0.2 s runs well past its end.
  listen(0.2);
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(listen(0.1).peak, 0.0f);

  // stop() silences at once and reports nothing.
  p->play();
  listen(0.05);
  p->stop();
  // One frame is rendered and thrown away, letting the stop take effect before silence is
  // measured.
  listen(kFrame);
  EXPECT_EQ(listen(0.1).peak, 0.0f);
  EXPECT_EQ(finished, 1);
}

TEST_F(Loopback, LevelsBusesAndDistanceScaleWhatIsHeard) {
  auto* flat = add<AudioPlayer>(sine(0.5, true));
  flat->play();
  listen(0.1);  // past any start-up ramp
  const double full = listen(0.2).rms;
  // This level is the divisor of the ratios below, so a silent start must end the test here.
  ASSERT_GT(full, 0.05);

  struct Case {
    const char* what;
    std::function<void()> set;
    double ratio;
  };
  // The rows build on each other, as no setting is undone between them: 0.5, then 0.5 * 0.5 =
  // 0.25, then half again for 0.125. Reordering them changes the expected ratios.
  const Case cases[] = {
      {"SFX bus -6 dB", [&] { audio.set_bus_volume_db("SFX", -6.0206f); }, 0.5},
      {"Master half too", [&] { audio.set_bus_volume_linear("Master", 0.5f); }, 0.25},
      {"player -6 dB", [&] { flat->volume_db = -6.0206f; }, 0.125},
      {"SFX muted", [&] { audio.set_bus_mute("SFX", true); }, 0.0},
  };
  for (const Case& c : cases) {
    c.set();
    // Lets the new level settle so that the measurement does not mix old and new gain.
    listen(0.1);
    double heard = listen(0.2).rms;
    EXPECT_NEAR(heard / full, c.ratio, 0.02) << c.what;
  }
  // The first player must be silent and the buses back at full level, or they would distort the
  // positional readings that follow.
  flat->stop();
  audio.set_bus_mute("SFX", false);
  audio.set_bus_volume_db("SFX", 0.0f);
  audio.set_bus_volume_db("Master", 0.0f);

  // Positional: full within unit_size, then unit_size / distance; nothing past the range.
  auto* pos = add<AudioPlayer3D>(sine(0.5, true));
  pos->unit_size = 100.0f;
  pos->max_distance = 2000.0f;
  pos->play();
  listen(0.1);
  const double near = listen(0.2).rms;
  // At distance 400 with a unit_size of 100 the gain is 100 / 400 = 0.25 of the near level.
  pos->position = {0.0f, 0.0f, -400.0f};
  listen(0.1);
  EXPECT_NEAR(listen(0.2).rms / near, 0.25, 0.03);
  pos->position = {0.0f, 0.0f, -2500.0f};
  listen(0.1);
  EXPECT_EQ(listen(0.2).peak, 0.0f);
}

TEST_F(Loopback, TheAudioManagerIsHeardThroughTheDevice) {
  auto m = std::make_unique<game::AudioManager>();
  auto* manager = tree.get_root()->add_child(std::move(m));
  manager->play_ui_sound("notification");
  // These 0.3 s must also cover the whole notification, because the check after the next call
  // expects complete silence.
  EXPECT_GT(listen(0.3).peak, 0.01f);
  manager->play_ui_sound("error");
  EXPECT_EQ(listen(0.1).peak, 0.0f);
}

// Loads the same recordings through two trees. The one without a backend reads only the headers
// and leaves the data empty, while the one with a device decodes the samples; both must agree on
// the length to within 0.03 s.
TEST(EngineRecordings, DecodeToMonoClipsWhoseLengthTheHeadersAlsoGive) {
  SceneTree silent;
  SceneTree device;
  auto backend = OpenALBackend::open_loopback(44100);
  ASSERT_TRUE(backend);
  device.extension<AudioSystem>().set_backend(std::move(backend));
  struct Row {
    const char* file;
    double seconds;
  };
  for (Row r : {Row{"engine_startup", 3.0}, Row{"rocket_launch", 4.0}, Row{"engine_fly", 2.0}}) {
    SCOPED_TRACE(r.file);
    const std::string path = std::string("res://assets/audio/sfx/") + r.file + ".mp3";
    auto header = silent.extension<AudioSystem>().load_mp3(path);
    auto decoded = device.extension<AudioSystem>().load_mp3(path);
    ASSERT_TRUE(header);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(header->data.empty());
    EXPECT_EQ(decoded->mix_rate, 44100);
    EXPECT_NEAR(decoded->get_length(), r.seconds, 0.03);
    EXPECT_NEAR(header->get_length(), decoded->get_length(), 0.03);
    // A peak check shows that decoding gave real sound and not just the right number of zeros.
    int peak = 0;
    for (int16_t s : decoded->data) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 3000);
  }
}

// The final 0 passed to setenv keeps a driver already chosen in the environment. The player starts
// before the backend is installed, so the test covers handing a running voice over to the device.
TEST(DeviceBackend, InstallsOnTheNullOutput) {
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  SceneTree tree;
  auto p = std::make_unique<AudioPlayer>();
  p->stream = sine(0.1, false);
  auto* player = tree.get_root()->add_child(std::move(p));
  player->play();
  EXPECT_TRUE(install_openal_audio(tree));
  EXPECT_TRUE(player->is_playing());  // carried over to the device
  tree.step(kFrame);
}

}  // namespace
#endif
