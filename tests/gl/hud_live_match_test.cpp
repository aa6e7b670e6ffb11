// Two pilots in a live match on the real server executable, one of them in
// a window: the docked pilot launches with one key, a chat line typed on the
// other pilot's HUD arrives on this one's, and then this pilot flies at the
// other and shoots it down. Everything the HUDs show comes over the wire:
// the victim's energy falling, the kill in both kill feeds, the server's
// clock and score, and the other ship on the radar.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/label.h"
#include "engine/ui/vbox_container.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/main/input_actions.h"
#include "scripts/register_scenes.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/services/services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/hud.h"
#include "scripts/ui/radar_display.h"
#include "tests/gl/gl_support.h"
#include "tests/gl/live_client.h"
#include "tests/support/server_process.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

struct Client : gl_support::LiveClient {
  game::HUD* hud() const { return arena() ? dynamic_cast<game::HUD*>(arena()->get_hud()) : nullptr; }
  vz::Label* label(const char* path) const { return hud()->get_node_as<vz::Label>(path); }
  std::vector<std::string> kill_feed() const {
    std::vector<std::string> out;
    auto* feed = hud()->get_node_as<vz::VBoxContainer>("KillFeed");
    for (vz::Node* c : feed->get_children())
      if (auto* l = dynamic_cast<vz::Label*>(c)) out.push_back(l->text);
    return out;
  }
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// "391 / 1000" → 391.
int shown_energy(const vz::Label* label) { return std::atoi(label->text.c_str()); }

TEST(HudLiveMatch, PilotsLaunchChatAndFightOverTheRealServer) {
  if (!gl_support::has_display()) GTEST_SKIP() << "no display";
  // No warm-up: its end would reset a score made before it.
  testing_support::Server live({}, R"({"api": {"enabled": false}, "security": {"require_auth": false},
                                       "game": {"warmup_duration": 0}})");
  testing_support::ChildProcess& server = *live.process;
  const int port = live.wait_started(30s);
  ASSERT_GT(port, 0) << server.output();

  testing_support::TempUserDir user;
  Client a, b;
  vz::WindowDriver driver;
  ASSERT_TRUE(driver.open(a.tree)) << "a display is present but no GL window";
  // One frame of both pilots, then `each` (steering) until `done`.
  // While steering, the window is drawn every third frame only: the pilots'
  // clocks then stay nearer the server's, which runs in real time.
  auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s,
                  const std::function<void()>& each = {}) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (int frame = 0; !done(); ++frame) {
      if (std::chrono::steady_clock::now() >= until) return false;
      if (each) each();
      driver.begin_frame(a.tree);
      a.tree.step(1.0 / 60.0);
      if (!each || frame % 3 == 0) driver.draw(a.tree);
      b.tree.step(1.0 / 60.0);
      server.output();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  };
  // Each joins, takes the server's state, and enters the game it names.
  for (Client* c : {&a, &b}) {
    c->net->join_server("127.0.0.1", port);
    ASSERT_TRUE(pump([&] { return c->gm->_pending_game_state.is_object() && !c->gm->_pending_game_state.empty(); }))
        << server.output();
    c->gm->start_game(c->gm->current_mode, c->gm->current_map);
    ASSERT_TRUE(pump([&] { return c->ship() != nullptr && c->hud() != nullptr; })) << server.output();
  }
  ASSERT_TRUE(pump([&] { return a.gm->players.size() == 2 && b.gm->players.size() == 2; })) << server.output();

  // A server's deathmatch: both HUDs show its clock and scores.
  for (Client* c : {&a, &b}) {
    EXPECT_FALSE(c->gm->is_exploration_mode());
    EXPECT_TRUE(c->label("TopBar/LeftInfo/Timer")->visible);
    EXPECT_TRUE(c->label("TopBar/Scores/Team1Score")->visible);
    EXPECT_TRUE(c->hud()->get_node_as<vz::Control>("KillFeed")->visible);
  }
  ASSERT_TRUE(pump([&] { return std::regex_match(a.label("TopBar/LeftInfo/Timer")->text, std::regex(R"(\d+:\d\d)")); }))
      << a.label("TopBar/LeftInfo/Timer")->text;

  // One key takes the docked ship off its station.
  ASSERT_TRUE(a.ship()->is_docked);
  a.key(vz::keys::SPACE);
  ASSERT_TRUE(pump([&] { return !a.ship()->is_docked; }, 5s));
  EXPECT_TRUE(a.ship()->is_initialized);

  // The other pilot types a line on its HUD; it comes back through the server.
  game::HUD* hud_b = b.hud();
  hud_b->_toggle_chat();
  hud_b->get_node_as<vz::LineEdit>("ChatPanel/Input")->set_text("hello [b]there[/b]\x07");
  hud_b->_send_chat();
  EXPECT_EQ(hud_b->get_node_as<vz::LineEdit>("ChatPanel/Input")->get_text(), "");
  auto* messages = a.hud()->get_node_as<vz::RichTextLabel>("ChatPanel/Messages");
  ASSERT_TRUE(pump([&] { return messages->get_parsed_text().find("hello [b]there[/b]") != std::string::npos; }))
      << server.output();
  a.hud()->_toggle_chat();
  hud_b->_toggle_chat();
  pump([] { return false; }, 500ms);
  EXPECT_EQ(a.label("TopBar/RightInfo/Players")->text, "2/32");

  // The other pilot launches too (its first steering record takes the
  // server's copy off the dock), flies clear of its station and waits.
  b.key(vz::keys::SPACE);
  ASSERT_TRUE(pump([&] { return !b.ship()->is_docked; }, 5s));
  b.hold("thrust", true);
  pump([] { return false; }, 1500ms);
  b.hold("thrust", false);
  b.hold("reverse", true);
  pump([&] {
    const vz::Variant* rec = b.server_record(b.id());
    return rec && std::hypot((*rec)["vel_x"].get<float>(), (*rec)["vel_z"].get<float>()) < 10.0f;
  }, 10s);
  b.hold("reverse", false);

  // This pilot flies at the other by the server's picture and fires when it
  // points at it, until the server reports the kill.
  const std::string kill = "Player_" + std::to_string(a.id()) + " killed Player_" + std::to_string(b.id());
  vz::Label* b_energy = b.label("EnergyBar/Label");
  int lowest_b_energy = shown_energy(b_energy);
  bool b_on_radar = false;
  bool fire_down = false;
  // The other ship within radar range shows as a dot in the enemy colour at
  // its bearing from this one.
  auto radar_shows_b = [&] {
    game::BaseShip* foe = a.gm->get_player(b.id());
    if (!foe || !foe->is_alive) return false;
    const glm::vec3 rel = foe->get_global_position() - a.ship()->get_global_position();
    const glm::vec2 flat(rel.x, rel.z);
    if (glm::length(flat) < 30.0f || glm::length(flat) > game::RadarDisplay::RADAR_RANGE * 0.9f) return false;
    for (const auto& blip : a.hud()->radar()->collect_blips(80.0f))
      if (blip.color == game::RadarDisplay::COLOR_ENEMY && glm::length(blip.offset) > 1.0f &&
          glm::dot(glm::normalize(blip.offset), glm::normalize(flat)) > 0.95f)
        return true;
    return false;
  };
  // The server builds its own random field, unknown here. When a station or
  // debris between the two stops the shots, the pilot swings out to one side
  // and tries again from there.
  using Clock = std::chrono::steady_clock;
  std::optional<glm::vec2> detour;
  Clock::time_point detour_ends{}, shooting_since = Clock::now();
  float foe_energy_before = 0.0f;
  float side = 1.0f;
  auto steer = [&] {
    lowest_b_energy = std::min(lowest_b_energy, shown_energy(b_energy));
    b_on_radar = b_on_radar || radar_shows_b();
    const vz::Variant* me = a.server_record(a.id());
    const vz::Variant* foe = a.server_record(b.id());
    if (!me || !foe) return;
    const auto now = Clock::now();
    const glm::vec2 here((*me)["x"].get<float>(), (*me)["z"].get<float>());
    const glm::vec2 d = glm::vec2((*foe)["x"].get<float>(), (*foe)["z"].get<float>()) - here;
    const float dist = glm::length(d);
    const float foe_energy = (*foe)["energy"].get<float>();
    const bool hit = foe_energy < foe_energy_before - 0.5f;
    foe_energy_before = foe_energy;
    if (detour && (glm::length(*detour - here) < 40.0f || now > detour_ends)) detour.reset();
    const glm::vec2 to = detour ? *detour - here : d;
    const float turn = game::ShipPhysics::angle_difference((*me)["rot"].get<float>(), std::atan2(to.x, -to.y));
    const float speed = std::hypot((*me)["vel_x"].get<float>(), (*me)["vel_z"].get<float>());
    a.hold("rotate_right", turn > 0.06f);
    a.hold("rotate_left", turn < -0.06f);
    const bool aimed = std::abs(turn) < 0.15f;
    // Closes in and holds off clear of its own bombs' blast, slowing as it
    // nears. One key or the other is always down: a released throttle spools
    // down, and a brake from idle takes seconds to bite.
    const float gap = glm::length(to) - (detour ? 20.0f : 250.0f);
    const float wanted = std::clamp(gap * 0.6f, 0.0f, 260.0f);
    const bool faster = aimed && speed < wanted;
    a.hold("thrust", faster);
    a.hold("reverse", !faster);
    // Bullets, a press every other frame while on target, and bombs once a
    // bullet has hit: the bullets' damage shows on the victim's HUD first,
    // while bombs slow to a stop, gather and can go off together.
    const bool shooting = !detour && aimed && dist < 600.0f;
    fire_down = !fire_down && shooting;
    a.hold("fire_bullet", fire_down);
    a.hold("fire_bomb", fire_down && foe_energy < 990.0f && dist > 180.0f);
    if (!shooting || hit) shooting_since = now;
    if (now - shooting_since > 4s && dist > 1.0f) {
      detour = here + glm::vec2(-d.y, d.x) / dist * (300.0f * side);
      detour_ends = now + 8s;
      side = -side;
    }
  };
  ASSERT_TRUE(pump([&] { return has(a.kill_feed(), kill) && has(b.kill_feed(), kill); }, 150s, steer))
      << "lowest energy shown on the victim: " << lowest_b_energy << "\n"
      << server.output();
  for (const char* action : {"rotate_right", "rotate_left", "thrust", "reverse", "fire_bullet", "fire_bomb"}) a.hold(action, false);
  driver.draw(a.tree);
  vz::Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_hud_live.png")));
  EXPECT_TRUE(b_on_radar);

  // The victim saw its energy fall on its own HUD; the bar reads its pool.
  EXPECT_LT(lowest_b_energy, static_cast<int>(b.ship()->energy->get_effective_max()));
  EXPECT_NEAR(shown_energy(b_energy), b.ship()->energy->current_energy, 5.0f);
  // The kill scores for this pilot's team on both HUDs, as the server counts.
  ASSERT_TRUE(pump([&] { return a.label("TopBar/Scores/Team1Score")->text == "1" &&
                                b.label("TopBar/Scores/Team1Score")->text == "1"; }, 5s));
  EXPECT_EQ(a.label("TopBar/Scores/Team2Score")->text, "0");
  // No exploration ending: the pilot who died is still in the game.
  EXPECT_FALSE(b.gm->is_death_sequence_running());
  EXPECT_TRUE(b.net->is_connected());
  server.write("stop\n");
  EXPECT_EQ(server.wait(20s), 0);
}

}  // namespace
