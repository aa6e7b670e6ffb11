#pragma once
// A tree for the front-end screens: the account client against a local
// double of the account service, the profile, the galaxy service, and fakes
// of the multiplayer link, the game manager and the sound service, with the
// screens' scenes registered. Screens are put straight under the root.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_registry.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "resources/galaxy_data/galaxy_data.h"
#include "scripts/main/input_actions.h"
#include "scripts/services/galaxy_entry.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_joiner.h"
#include "scripts/services/sound_player.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/services/volume_settings.h"
#include "scripts/ui/ui_scenes.h"
#include "tests/account/account_fixture.h"

namespace screens_test {

using account_test::json;

// The multiplayer link: records joins; confirms after a set number of frames
// (never when negative).
struct FakeNetwork : vz::Node, game::ServerJoiner {
  FakeNetwork() : vz::Node("NetworkManager") {}
  std::vector<std::pair<std::string, int>> joins;
  int join_result = 0;
  int confirm_after_frames = 1;
  int frames_since_join = -1;
  bool connected = false;
  int disconnects = 0;
  int join_server(const std::string& host, int port) override {
    joins.emplace_back(host, port);
    connected = false;
    frames_since_join = 0;
    return join_result;
  }
  bool is_connected() const override { return connected; }
  void disconnect_from_server() override {
    ++disconnects;
    connected = false;
    frames_since_join = -1;
  }
  void confirm() {
    connected = true;
    frames_since_join = -1;
    connected_to_server.emit();
  }
  void _process(double) override {
    if (frames_since_join < 0 || connected) return;
    if (confirm_after_frames >= 0 && ++frames_since_join >= confirm_after_frames) confirm();
  }
};

struct FakeGameManager : vz::Node, game::GalaxyEntry {
  FakeGameManager() : vz::Node("GameManager") {}
  std::vector<std::string> entered;
  void enter_galaxy(std::shared_ptr<game::GalaxyData> g) override { entered.push_back(g ? g->galaxy_id : "none"); }
};

// Sounds played, and the volumes set, which it stores as the audio manager does.
struct FakeSounds : vz::Node, game::UiSounds, game::SoundPlayer, game::VolumeSettings {
  FakeSounds() : vz::Node("AudioManager") {}
  std::vector<std::string> played;
  std::vector<std::pair<std::string, double>> volumes;
  void set_music_volume(double v) override { set_volume("music_volume", v); }
  void set_sfx_volume(double v) override { set_volume("sfx_volume", v); }
  void set_volume(const std::string& key, double v) {
    v = std::clamp(v, 0.0, 1.0);
    volumes.emplace_back(key, v);
    if (auto* s = dynamic_cast<game::SettingsSource*>(get_tree()->get_root()->find_child("PlayerData", false)))
      s->set_setting(key, v);
  }
  void play_ui_sound(const std::string& n) override { played.push_back("ui:" + n); }
  void play_sfx_2d(const std::string& n, float) override { played.push_back("sfx:" + n); }
  void play_music(const std::string& n, double) override { played.push_back("music:" + n); }
  void play_sfx(const std::string& n, const glm::vec3&) override { played.push_back("sfx:" + n); }
};

struct ScreensFixture : account_test::AccountFixture {
  game::PlayerData* pd = nullptr;
  FakeNetwork* net = nullptr;
  FakeGameManager* games = nullptr;
  FakeSounds* sounds = nullptr;
  game::GalaxyManager* galaxies = nullptr;

  // `token`: the access token the pilot already holds ("" for none);
  // `timeout_ms`: the account client's request time-out.
  void start(const std::string& token = "A1", int timeout_ms = 2000) {
    tree.os().set_feature("debug", true);
    game::add_default_input_actions(tree.input());
    game::register_ui_scenes(tree.scenes());
    sounds = tree.get_root()->add_child(std::make_unique<FakeSounds>());
    make_client([&](vz::MemoryCredentialStore& s) {
      if (!token.empty()) s.store("access_token", token);
    }, timeout_ms);
    pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
    net = tree.get_root()->add_child(std::make_unique<FakeNetwork>());
    games = tree.get_root()->add_child(std::make_unique<FakeGameManager>());
    galaxies = tree.get_root()->add_child(std::make_unique<game::GalaxyManager>());
  }

  template <class T>
  T* open(const std::string& scene) {
    auto node = tree.scenes().instantiate(scene);
    auto* t = dynamic_cast<T*>(node.get());
    EXPECT_NE(t, nullptr) << scene;
    tree.get_root()->add_child(std::move(node));
    tree.step(0.0);
    return t;
  }

  // The screen now at the root under `name`, if any.
  template <class T>
  T* screen(const std::string& name) const {
    auto* n = tree.get_root()->find_child(name, false);
    return n && !n->is_queued_for_deletion() ? dynamic_cast<T*>(n) : nullptr;
  }

  void type_into(vz::LineEdit* field, const std::string& text) { field->set_text(text); }

  // Frames with a little real time for the sockets until `done`.
  bool settle(const std::function<bool()>& done, int max_ms = 5000) { return pump(done, max_ms); }
};

}  // namespace screens_test
