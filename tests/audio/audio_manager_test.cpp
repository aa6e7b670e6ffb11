/*
 * Runs the sound manager in a real scene tree, beside a fake settings service, and reads its
 * players, caches and signals directly. Each test first calls start(), which adds the manager and
 * usually the profile in one go, so that their order can be chosen. Sounds or music are then
 * requested and the tree is stepped in frames of 0.05 s, because fades and clip ends advance only
 * with the tree. Loudness is checked in decibels: 0 is full volume, and minus infinity is a mute.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "scripts/services/audio_manager.h"
#include "scripts/services/settings_source.h"
#include "tests/support/temp_dir.h"

using game::AudioManager;
using namespace vz;

namespace {

// Stands in for the profile service.
struct FakeProfile : Node, game::SettingsSource {
  FakeProfile() : Node("PlayerData") {}
  Variant get_setting(const std::string& key, const Variant& fallback) const override {
    auto it = values.find(key);
    // A key that was never stored gives the caller's fallback, which is how the manager's defaults
    // come through.
    return it == values.end() ? fallback : it->second;
  }
  void set_setting(const std::string& key, const Variant& value) override {
    values[key] = value;
    // Counting the writes lets tests prove that loading the stored volumes does not save them
    // back.
    ++writes;
  }
  std::map<std::string, Variant> values;
  int writes = 0;
};

// The tree owns the manager and the profile. The pointers are only for looking inside, and profile
// stays null after start(false).
struct Manager : ::testing::Test {
  SceneTree tree;
  AudioManager* audio = nullptr;
  FakeProfile* profile = nullptr;

  // The profile starts after the manager, as among the global services,
  // unless `profile_first`.
  void start(bool with_profile = true, std::map<std::string, Variant> stored = {}, bool profile_first = false) {
    tree.os().quiet = true;
    std::vector<std::unique_ptr<Node>> services;
    auto m = std::make_unique<AudioManager>();
    audio = m.get();
    services.push_back(std::move(m));
    if (with_profile) {
      auto p = std::make_unique<FakeProfile>();
      p->values = std::move(stored);
      profile = p.get();
      // The position in the list decides which service starts first. The raw pointers were taken
      // earlier, since moving into the list empties the unique_ptrs.
      services.insert(profile_first ? services.begin() : services.end(), std::move(p));
    }
    tree.get_root()->add_children(std::move(services));
  }
  int playing(const std::vector<AudioPlayer3D*>& pool) const {
    int n = 0;
    for (auto* p : pool) n += p->is_playing();
    return n;
  }
  int playing(const std::vector<AudioPlayer*>& pool) const {
    int n = 0;
    for (auto* p : pool) n += p->is_playing();
    return n;
  }
  void step(double seconds) { testing_support::step_for(tree, seconds, 0.05); }
  float music_db() const { return audio->music_player->volume_db; }
};

TEST_F(Manager, BuildsItsPlayersEffectsAndTracksAtStart) {
  start();
  EXPECT_EQ(tree.service<AudioManager>(), audio);
  EXPECT_EQ(audio->sfx_cache.size(), 31u);
  ASSERT_EQ(audio->music_tracks.size(), 4u);
  struct Track {
    const char* name;
    int samples;
    bool loop;
  };
  // At 44100 samples per second these lengths are 8, 8, 3 and 2.5 seconds. Later steps depend on
  // them, such as the 3.2 s that outlast the victory track.
  for (Track t : {Track{"menu", 352800, true}, Track{"battle", 352800, true}, Track{"victory", 132300, false},
                  Track{"defeat", 110250, false}}) {
    SCOPED_TRACE(t.name);
    auto clip = audio->music_tracks.at(t.name);
    EXPECT_EQ(clip->get_sample_count(), t.samples);
    EXPECT_EQ(clip->loop, t.loop);
  }
  EXPECT_EQ(audio->sfx_pool.size(), 16u);
  EXPECT_EQ(audio->sfx_pool_2d.size(), 8u);
  EXPECT_EQ(audio->music_player->bus, "Music");
  EXPECT_EQ(audio->ambient_player->bus, "Music");
  EXPECT_FLOAT_EQ(audio->ambient_player->volume_db, -6.0f);
  EXPECT_EQ(audio->ui_player->bus, "UI");
  EXPECT_EQ(audio->sfx_pool[0]->bus, "SFX");
  EXPECT_FLOAT_EQ(audio->sfx_pool[0]->max_distance, 2000.0f);
  EXPECT_EQ(audio->sfx_pool_2d[0]->bus, "SFX");
  EXPECT_EQ(audio->get_child(0), audio->music_player);
  EXPECT_EQ(profile->writes, 0);
}

TEST_F(Manager, NamesOutsideTheVocabularyPlayNothing) {
  start();
  for (const char* name : {"rocket_fire", "error", "atmosphere_entry", ""}) {
    audio->play_sfx(name, {1, 0, 1});
    audio->play_sfx_2d(name);
    audio->play_ui_sound(name);
  }
  audio->play_weapon_fire("mine", {});  // the mine's sound is "mine_deploy"
  EXPECT_EQ(playing(audio->sfx_pool), 0);
  EXPECT_EQ(playing(audio->sfx_pool_2d), 0);
  EXPECT_FALSE(audio->ui_player->is_playing());

  // Weapon and explosion names are built from the kind plus a suffix: "repel" becomes "repel_fire"
  // and "ship" becomes "ship_explode". With "mine" the result is not in the cache, so nothing
  // played above.
  audio->play_weapon_fire("repel", {});
  audio->play_explosion("ship", {});
  EXPECT_EQ(audio->sfx_pool[0]->stream, audio->sfx_cache.at("repel_fire"));
  EXPECT_EQ(audio->sfx_pool[1]->stream, audio->sfx_cache.at("ship_explode"));
}

TEST_F(Manager, FullPoolsTakeOverTheirFirstPlayerAndUISoundsCutEachOther) {
  start();
  // A looping sound never ends by itself, so 16 calls keep all 16 players busy and the next
  // request has to take one over.
  for (int i = 0; i < 16; ++i) audio->play_sfx("engine_loop", {float(i), 0, 0});
  EXPECT_EQ(playing(audio->sfx_pool), 16);
  audio->play_sfx("bullet_fire", {5, 0, 7});
  EXPECT_EQ(audio->sfx_pool[0]->stream, audio->sfx_cache.at("bullet_fire"));
  EXPECT_EQ(audio->sfx_pool[0]->position, glm::vec3(5, 0, 7));
  EXPECT_EQ(audio->sfx_pool[1]->stream, audio->sfx_cache.at("engine_loop"));
  EXPECT_EQ(playing(audio->sfx_pool), 16);

  // Eight looping sounds fill the pool and the ninth call replaces the first. A volume factor of 2
  // is 20 * log10(2) = 6.02 dB.
  for (int i = 0; i < 9; ++i) audio->play_sfx_2d(i < 8 ? "black_hole_ambient" : "ui_click", 2.0f);
  EXPECT_EQ(audio->sfx_pool_2d[0]->stream, audio->sfx_cache.at("ui_click"));
  EXPECT_NEAR(audio->sfx_pool_2d[0]->volume_db, 6.02f, 0.01f);

  audio->play_ui_sound("ui_hover");
  audio->play_ui_sound("ui_back");
  EXPECT_EQ(audio->ui_player->stream, audio->sfx_cache.at("ui_back"));
  EXPECT_TRUE(audio->ui_player->is_playing());
  step(0.2);
  EXPECT_FALSE(audio->ui_player->is_playing());  // one-shot effects end
  EXPECT_TRUE(audio->sfx_pool[1]->is_playing());  // loops play on
}

TEST_F(Manager, MusicFadesInFromMinus40AndRepeatsNothingForTheCurrentTrack) {
  start();
  std::vector<std::string> changes;
  audio->music_changed.connect([&](std::string t) { changes.push_back(t); });
  audio->play_music("menu");
  EXPECT_EQ(audio->current_music_track, "menu");
  EXPECT_TRUE(audio->music_player->is_playing());
  EXPECT_FLOAT_EQ(music_db(), -40.0f);
  step(0.5);
  // The default volume of 0.7 is 20 * log10(0.7) = -3.098 dB. The fade is linear in decibels, so
  // halfway through its one second the level is about -21.5.
  EXPECT_NEAR(music_db(), (-40.0f + -3.098f) / 2, 0.2f);
  step(0.6);
  EXPECT_NEAR(music_db(), -3.098f, 0.01f);
  audio->play_music("menu");
  EXPECT_EQ(changes, std::vector<std::string>{"menu"});

  // A switch fades the old track out first, then starts the new one.
  audio->play_music("battle", 0.5);
  // The name, the stream and the signal change only when the fade-out has ended. Until then the
  // old track still counts as the current one.
  EXPECT_EQ(audio->current_music_track, "menu");
  step(0.25);
  EXPECT_NEAR(music_db(), (-3.098f + -40.0f) / 2, 0.2f);
  EXPECT_EQ(audio->music_player->stream, audio->music_tracks.at("menu"));
  step(0.3);
  EXPECT_EQ(audio->current_music_track, "battle");
  EXPECT_EQ(audio->music_player->stream, audio->music_tracks.at("battle"));
  EXPECT_EQ(changes, (std::vector<std::string>{"menu", "battle"}));

  // Unknown track: a warning, and the music goes on.
  audio->play_music("credits");
  EXPECT_EQ(tree.os().warnings().back(), "Music track not found: credits");
  EXPECT_EQ(audio->current_music_track, "battle");
}

TEST_F(Manager, AStaleStopOrFadeNeverActsOnANewerTrack) {
  start();
  audio->play_music("menu", 0.0);
  step(0.1);
  audio->stop_music(1.0);
  // The name is cleared at once, while the sound fades for another second. That allows a new track
  // to start before the stop has finished.
  EXPECT_EQ(audio->current_music_track, "");
  step(0.3);
  audio->play_music("battle", 0.2);  // during the stop's fade
  // Long enough to pass the moment when the old stop would have ended, so a stop that still acted
  // would silence the new track.
  step(2.0);
  EXPECT_TRUE(audio->music_player->is_playing());
  EXPECT_EQ(audio->music_player->stream, audio->music_tracks.at("battle"));
  EXPECT_NEAR(music_db(), -3.098f, 0.01f);

  // Two changes during one fade-out: the newer wins, the older never starts.
  std::vector<std::string> changes;
  audio->music_changed.connect([&](std::string t) { changes.push_back(t); });
  audio->play_music("victory", 1.0);
  step(0.2);
  // "victory" is still waiting for its fade-out here. The step that follows outlasts both fades,
  // and the signal must name only "defeat".
  audio->play_music("defeat", 0.5);
  step(2.0);
  EXPECT_EQ(changes, std::vector<std::string>{"defeat"});
  EXPECT_EQ(audio->current_music_track, "defeat");
  EXPECT_EQ(audio->music_player->stream, audio->music_tracks.at("defeat"));
  EXPECT_NEAR(music_db(), -3.098f, 0.01f);
}

TEST_F(Manager, OnceTracksThatEndedStayCurrentAndStopMusicNeedsPlayingMusic) {
  start();
  audio->play_music("victory", 0.0);
  step(3.2);
  EXPECT_FALSE(audio->music_player->is_playing());
  int changes = 0;
  audio->music_changed.connect([&](std::string) { ++changes; });
  // The finished track is still the current one, so asking for it again does nothing. stop_music
  // also returns without clearing the name, as nothing is playing.
  audio->play_music("victory");
  audio->stop_music();
  EXPECT_EQ(audio->current_music_track, "victory");
  EXPECT_EQ(changes, 0);
  audio->play_music("menu", 0.0);
  EXPECT_TRUE(audio->music_player->is_playing());
}

TEST_F(Manager, VolumesClampStoreAndZeroIsAMute) {
  start();
  audio->play_music("menu", 0.0);
  audio->set_music_volume(1.4);
  EXPECT_DOUBLE_EQ(audio->music_volume, 1.0);
  EXPECT_FLOAT_EQ(music_db(), 0.0f);
  // The profile receives the clamped 1.0, not the 1.4 that was passed in.
  EXPECT_EQ(profile->values.at("music_volume").get<double>(), 1.0);
  audio->set_music_volume(0.0);
  EXPECT_TRUE(std::isinf(music_db()) && music_db() < 0);
  step(0.1);
  audio->play_music("battle", 1.0);  // muted music stays muted through the switch
  // Mixing minus infinity into a fade can yield NaN, for example when it is multiplied by zero.
  // The level is therefore checked every 0.1 s for 3 s, through the fade-out, the switch and the
  // fade-in.
  for (int i = 0; i < 30; ++i) {
    step(0.1);
    ASSERT_FALSE(std::isnan(music_db()));
    ASSERT_TRUE(std::isinf(music_db())) << i;
  }
  EXPECT_EQ(audio->current_music_track, "battle");

  audio->set_sfx_volume(-0.2);
  EXPECT_DOUBLE_EQ(audio->sfx_volume, 0.0);
  EXPECT_EQ(profile->values.at("sfx_volume").get<double>(), 0.0);
  audio->play_sfx("bomb_explode", {});
  EXPECT_EQ(audio->sfx_pool[0]->get_effective_gain(), 0.0f);
  audio->play_ui_sound("ui_click");
  EXPECT_TRUE(audio->ui_player->is_playing());
  // Interface sounds do not follow the effects volume: they stay at 0 dB while effects are muted.
  EXPECT_FLOAT_EQ(audio->ui_player->volume_db, 0.0f);
}

TEST_F(Manager, AVolumeSetDuringAFadeInIsOverwrittenByTheFade) {
  start(false);
  audio->play_music("menu", 1.0);
  step(0.5);
  audio->set_music_volume(0.2);  // no profile: applies, is not stored
  step(0.6);
  // The fade keeps the target it had when it began, -3.098 dB for 0.7. The new 0.2, about -14 dB,
  // is remembered in music_volume but does not show in the level here.
  EXPECT_NEAR(music_db(), -3.098f, 0.01f);
  EXPECT_DOUBLE_EQ(audio->music_volume, 0.2);
}

TEST_F(Manager, StoredVolumesApplyAtStartWithoutRewritingTheProfile) {
  start(true, {{"music_volume", 0.25}, {"sfx_volume", 0.5}});
  EXPECT_DOUBLE_EQ(audio->music_volume, 0.25);
  EXPECT_DOUBLE_EQ(audio->sfx_volume, 0.5);
  EXPECT_EQ(profile->writes, 0);
  audio->play_sfx("bullet_hit", {});
  // The stored 0.5 becomes 20 * log10(0.5) = -6.02 dB on the player.
  EXPECT_NEAR(audio->sfx_pool[0]->volume_db, -6.02f, 0.01f);
}

TEST_F(Manager, StoredVolumesApplyWhenTheProfileStartedFirst) {
  start(true, {{"music_volume", 0.0}}, true);
  EXPECT_DOUBLE_EQ(audio->music_volume, 0.0);
  audio->play_music("menu");
  // Outlasts the default fade-in, so a level that rose from the mute would be seen.
  step(1.5);
  EXPECT_TRUE(std::isinf(music_db()));
  EXPECT_EQ(profile->writes, 0);
}

TEST_F(Manager, WrongTypesAndNoProfileKeepTheDefaults) {
  // A value that is not a number is ignored and leaves 0.7 in place, while a number out of range
  // is accepted and clamped.
  start(true, {{"music_volume", "loud"}, {"sfx_volume", 3.0}});
  EXPECT_DOUBLE_EQ(audio->music_volume, 0.7);
  EXPECT_DOUBLE_EQ(audio->sfx_volume, 1.0);  // clamped
}

}  // namespace
