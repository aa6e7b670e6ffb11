// The HUD's read-outs, proximity alert, kill feed, chat and energy flash.
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/services/network_manager.h"
#include "scripts/ui/hud_readouts.h"
#include "tests/hud/hud_fixture.h"

using hud_test::HudFixture;
namespace hud = game::hud;

namespace {

// The string is built from the length that format_timer returns, not up to a terminating zero.
std::string timer(double duration, double elapsed) {
  char buf[32];
  int n = hud::format_timer(buf, sizeof buf, duration, elapsed);
  return std::string(buf, n);
}

// The time left is cut down to whole seconds, not rounded: 300 - 294.5 = 5.5 reads 0:05. Running
// past the end stays at 0:00, and a duration that is infinite or not a number shows dashes.
TEST(HudReadouts, TimerTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double duration, elapsed;
    const char* text;
  } cases[] = {
      {65.9, 0.0, "1:05"},  {300.0, 294.5, "0:05"}, {300.0, 300.0, "0:00"},
      {300.0, 400.0, "0:00"}, {inf, 10.0, "--:--"},  {std::nan(""), 0.0, "--:--"},
      {600.0, 0.0, "10:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(timer(c.duration, c.elapsed), c.text);
  }
}

// Each energy band includes its lower bound: 0.25 is already the middle colour and 0.5 already the
// high one, while 0.2499 and 0.4999 still belong to the band below.
TEST(HudReadouts, ColourThresholds) {
  const hud::Rgb low{1.0f, 0.3f, 0.1f}, med{1.0f, 0.8f, 0.1f}, high{0.1f, 0.9f, 0.4f};
  struct EnergyCase {
    float fraction;
    hud::Rgb colour;
  } energy[] = {{0.0f, low}, {0.2499f, low}, {0.25f, med}, {0.4999f, med}, {0.5f, high}, {1.0f, high}};
  for (const auto& c : energy) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(hud::energy_color(c.fraction), c.colour);
  }
  const hud::Rgb yellow{1.0f, 0.8f, 0.1f}, green{0.2f, 1.0f, 0.4f}, hot{1.0f, 0.3f, 0.1f}, red{1.0f, 0.1f, 0.0f},
      white{1.0f, 1.0f, 1.0f};
  // Without overspeed the fraction of the maximum picks the colour: 32 / 40 = 0.8 is still green,
  // 40 / 40 = 1 is yellow. An overspeed of 0.3 gives a steady colour, while 0.8 blinks with the
  // clock: red at 100 ms, white at 250 and red again at 450.
  struct SpeedCase {
    float speed, max, overspeed;
    long long msec;
    hud::Rgb colour;
  } speed[] = {
      {40.0f, 40.0f, 0.0f, 0, yellow},  // exactly at the maximum
      {32.0f, 40.0f, 0.0f, 0, green},   // a fraction of exactly 0.8
      {50.0f, 40.0f, 0.3f, 0, hot},     {60.0f, 40.0f, 0.8f, 100, red},
      {60.0f, 40.0f, 0.8f, 250, white}, {60.0f, 40.0f, 0.8f, 450, red},
  };
  for (const auto& c : speed) {
    SCOPED_TRACE(testing::Message() << c.speed << " overspeed " << c.overspeed << " at " << c.msec);
    EXPECT_EQ(hud::speed_color(hud::speed_fraction(c.speed, c.max), c.overspeed, c.msec), c.colour);
  }
  // 100 / 40 would be 2.5, but the fraction stops at 1.5. A maximum of zero gives 0 instead of a
  // division by zero.
  EXPECT_FLOAT_EQ(hud::speed_fraction(100.0f, 40.0f), 1.5f);
  EXPECT_FLOAT_EQ(hud::speed_fraction(10.0f, 0.0f), 0.0f);
  // An index outside the known layers, on either side, gives a name too, so callers need no range
  // check.
  EXPECT_STREQ(hud::layer_name(2), "Upper Atmo");
  EXPECT_STREQ(hud::layer_name(7), "Unknown");
  EXPECT_STREQ(hud::layer_name(-1), "Unknown");
}

// The fake view offers a ship from the start, yet the energy label must stay at "0 / 0" until
// set_local_player is called. The ship read-outs thus depend on the HUD's own binding and not only
// on what the view says.
TEST_F(HudFixture, ReadoutsFollowTheViewOnceAShipIsBound) {
  game::HUD* h = make_hud();
  // The match lasts 300 s in the fixture, so 65.9 s are left and the timer reads 1:05.
  view->match.match_time = 234.1;
  view->match.team1_score = 3;
  view->match.ping_ms = 42;
  view->match.player_count = 3;
  view->ship_bound = true;
  // A reference into the view's state, so that writes made later in the test show up at the next
  // step.
  auto& s = view->ship;
  s.has_energy = true;
  s.energy = 20.0f;
  s.energy_max = 100.0f;
  s.health = 20.0f;
  s.bullet_level = 3;
  s.mine_count = 2;
  s.has_thor = true;
  s.speed = 12.3f;
  s.max_speed = 40.0f;
  s.has_atmosphere = s.in_atmosphere = true;
  s.layer = 1;
  s.planet = "Kepler";
  s.has_autopilot = s.autopilot_active = true;
  s.autopilot_target_speed = 12.0f;
  s.rpm = 5000.0f;
  s.max_rpm = 8000.0f;
  auto text = [&](const char* path) { return h->get_node_as<vz::Label>(path)->text; };
  step(1.0 / 60.0);
  // Before binding only the match read-outs run.
  EXPECT_EQ(text("TopBar/LeftInfo/Timer"), "1:05");
  EXPECT_EQ(text("TopBar/Scores/Team1Score"), "3");
  EXPECT_EQ(text("TopBar/Scores/Team2Score"), "0");
  EXPECT_EQ(text("TopBar/RightInfo/Ping"), "42ms");
  EXPECT_EQ(text("TopBar/RightInfo/Players"), "3/32");
  EXPECT_EQ(text("EnergyBar/Label"), "0 / 0");

  h->set_local_player(add_ship());
  step(1.0 / 60.0);
  EXPECT_EQ(text("EnergyBar/Label"), "20 / 100");
  auto* fill = h->get_node_as<vz::ColorRect>("EnergyBar/Fill");
  // Energy 20 of 100 fills a fifth of the bar, measured against the bar's actual width. That is
  // also below a quarter, hence the low-energy colour.
  EXPECT_NEAR(fill->size.x, 0.2f * h->get_node_as<vz::Control>("EnergyBar")->size.x, 1e-3f);
  EXPECT_EQ(glm::vec3(fill->color), game::HUD::COLOR_LOW_ENERGY);
  EXPECT_EQ(text("WeaponInfo/BulletLevel"), "Bullets: L3");
  EXPECT_EQ(text("WeaponInfo/Mines"), "Mines: 2");
  // A special weapon the ship has is white and one it lacks is grey. Only Thor was switched on
  // above.
  EXPECT_EQ(h->get_node_as<vz::Label>("WeaponInfo/SpecialWeapons/Thor")->font_color, vz::Color(1.0f));
  EXPECT_EQ(h->get_node_as<vz::Label>("WeaponInfo/SpecialWeapons/Burst")->font_color,
            vz::Color(0.5f, 0.5f, 0.5f, 1.0f));
  // The gauge shows ten times the ship's speed: 12.3 becomes 123. The autopilot's target below is
  // shown unscaled.
  EXPECT_EQ(text("GaugesPanel/SpeedValue"), "123 km/h");
  EXPECT_EQ(text("GaugesPanel/AtmosphereStatus"), "Kepler - Outer Atmo");
  EXPECT_EQ(text("GaugesPanel/AutopilotStatus"), "AUTOPILOT: 12");
  // 5000 of 8000 is 0.625 of the maximum, which falls in the yellow band.
  EXPECT_EQ(glm::vec3(h->get_node_as<vz::ColorRect>("GaugesPanel/RPMBar/RPMFill")->color),
            glm::vec3(1.0f, 0.8f, 0.1f));
  // Leaving the atmosphere and dropping the autopilot empty their labels.
  s.in_atmosphere = false;
  s.autopilot_active = false;
  step(1.0 / 60.0);
  EXPECT_EQ(text("GaugesPanel/AtmosphereStatus"), "");
  EXPECT_EQ(text("GaugesPanel/AutopilotStatus"), "");
}

TEST_F(HudFixture, ExplorationHidesTheCompetitiveReadoutsUntilAModeStarts) {
  game::HUD* h = make_hud(true);
  step(1.0 / 60.0);
  EXPECT_EQ(h->get_node_as<vz::Label>("TopBar/LeftInfo/GameMode")->text, "EXPLORATION");
  for (const char* path : {"TopBar/LeftInfo/Timer", "TopBar/Scores/Team1Score", "TopBar/Scores/Team2Score",
                           "TopBar/Scores/Separator", "KillFeed"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(h->get_node_as<vz::Control>(path)->visible);
  }
  EXPECT_TRUE(h->get_node_as<vz::Control>("TopBar/RightInfo/Ping")->visible);
  // The mode name arrives in lower case and is shown in capitals.
  h->_on_match_started("deathmatch", "arena_01");
  EXPECT_EQ(h->get_node_as<vz::Label>("TopBar/LeftInfo/GameMode")->text, "DEATHMATCH");
  // The placeholder stick shows on touch screens only.
  EXPECT_FALSE(h->get_node_as<vz::Control>("TouchControls/LeftJoystick")->visible);
}

// The alert names the nearest object, measured to its surface and not to its centre. Far objects
// only get a steady text; close ones start the flash timer, and the text then alternates.
TEST_F(HudFixture, ProximityByKindAndDistance) {
  game::HUD* h = make_hud();
  view->ship_bound = true;
  h->set_local_player(add_ship());
  auto* alert = h->get_node_as<vz::Label>("GaugesPanel/CollisionAlert");
  step(1.0 / 60.0);
  EXPECT_EQ(alert->text, "");

  // A planet of radius 80 whose centre is 170 away is 90 away.
  vz::Node3D* planet = place("planets", {170.0f, 0.0f, 0.0f}, 80);
  // At 90 units the planet is named, but the timer must still be at zero: this is a warning, not
  // yet a danger.
  step(1.0 / 60.0);
  EXPECT_EQ(alert->text, "PROXIMITY: PLANET");
  EXPECT_FLOAT_EQ(h->proximity_flash_timer(), 0.0f);

  // An asteroid without metadata counts radius 10: 105 - 10 = 95 is farther
  // than the planet; at 60 - 10 = 50 it is not yet in danger but nearer.
  vz::Node3D* rock = place("asteroids", {0.0f, 0.0f, 60.0f});
  step(1.0 / 60.0);
  EXPECT_EQ(alert->text, "PROXIMITY: ASTEROID");
  rock->position = {0.0f, 0.0f, 500.0f};

  // A planet surface and a structure at the same distance below 50: the
  // planet, scanned first, is named.
  planet->position = {110.0f, 0.0f, 0.0f};  // 30 from its surface
  place("structures", {0.0f, 0.0f, -30.0f});
  std::set<std::string> seen;
  // 40 steps make two thirds of a second, long enough to see both halves of the flash. The set
  // keeps each different text once, so the check does not depend on the frame at which the text
  // changes.
  for (int i = 0; i < 40; ++i) {
    step(1.0 / 60.0);
    seen.insert(alert->text);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"\u26a0 COLLISION \u26a0", "PLANET"}));
  EXPECT_GT(h->proximity_flash_timer(), 0.5f);
}

// Names are looked up in the view's records by player id, and an id without a record reads
// "Unknown".
TEST_F(HudFixture, KillFeedExpiresAfterFiveSecondsAndKeepsTheNewestFive) {
  game::HUD* h = make_hud();
  view->records[7] = {"Ada", 1};
  view->records[9] = {"Bo", 2};
  auto* feed = h->get_node_as<vz::VBoxContainer>("KillFeed");
  // Expired labels may still be children while they wait for deletion, so they are left out here.
  auto lines = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < feed->get_child_count(); ++i) {
      auto* l = dynamic_cast<vz::Label*>(feed->get_child(i));
      if (l && !l->is_queued_for_deletion()) out.push_back(l->text);
    }
    return out;
  };
  // The victim comes first, then the killer: 9 is Bo, 7 is Ada.
  h->_on_player_died(9, 7);
  h->_on_player_died(42, 0);  // no record, no killer
  h->add_kill_message("Ada", "Bo", "thor");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Ada killed Bo", "Unknown was destroyed", "Ada killed Bo [thor]"}));
  // Four more kills follow at 0.5, 1.0, 1.5 and 2.0 s. The long step below then ends at 5.1 s: the
  // first three lines are past five seconds, while the oldest of these four is only 4.6 s old and
  // stays.
  for (int i = 0; i < 4; ++i) {
    step(0.5);
    h->_on_player_died(9, 7);
  }
  EXPECT_EQ(h->kill_line_count(), 7u);  // all seven show until the first expires
  step(3.1);                            // the first three expire together at 5 s
  EXPECT_EQ(h->kill_line_count(), 4u);
  h->_on_player_died(9, 12);
  EXPECT_EQ(lines().back(), "Unknown killed Bo");
}

TEST_F(HudFixture, SevenKillsAreCutToTheNewestFiveWhenTheFirstExpires) {
  game::HUD* h = make_hud();
  // This line is one second older than the other six. After the later step of 4.05 s it is 5.05 s
  // old and expires, and the others are 4.05 s old. Six would remain, so line "1" is cut as well
  // and "2" becomes the oldest.
  h->add_kill_message("A", "0");
  step(1.0);
  for (int i = 1; i < 7; ++i) h->add_kill_message("A", std::to_string(i));
  EXPECT_EQ(h->kill_line_count(), 7u);
  step(4.05);
  ASSERT_EQ(h->kill_line_count(), 5u);
  // One more frame lets the removed labels leave the feed, so that its child count can be compared
  // with the line count.
  step(1.0 / 60.0);
  auto* feed = h->get_node_as<vz::VBoxContainer>("KillFeed");
  ASSERT_EQ(feed->get_child_count(), 5);
  EXPECT_EQ(dynamic_cast<vz::Label*>(feed->get_child(0))->text, "A killed 2");
}

TEST_F(HudFixture, ChatSendsOnlyRealLinesWhileConnected) {
  game::HUD* h = make_hud();
  auto* input = h->get_node_as<vz::LineEdit>("ChatPanel/Input");
  EXPECT_FALSE(h->get_node_as<vz::Control>("ChatPanel")->visible);
  h->_toggle_chat();
  EXPECT_TRUE(h->is_chat_open());
  EXPECT_TRUE(input->has_focus());

  // Control characters are dropped first, and a line with only blanks left is not sent. Square
  // brackets go out as typed, since markup is made harmless where the chat is shown and not where
  // it is sent.
  struct Case {
    const char* typed;
    bool connected;
    bool sent;
    std::string expect_sent;
  } cases[] = {
      {"   ", true, false, ""},
      {"\x01\x02 \t", true, false, ""},
      {"hello", false, false, ""},
      {"gg \x07[b]wp[/b]", true, true, "gg [b]wp[/b]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Emptied for each case, so that the count below belongs to this line alone.
    view->sent.clear();
    view->connected = c.connected;
    input->set_text(c.typed);
    h->_send_chat();
    EXPECT_EQ(view->sent.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(view->sent[0], c.expect_sent);
      EXPECT_EQ(input->get_text(), "");
    } else {
      EXPECT_EQ(input->get_text(), c.typed);  // kept for another try
    }
  }
  // Long lines go out capped.
  view->sent.clear();
  input->set_text(std::string(400, 'x'));
  h->_send_chat();
  ASSERT_EQ(view->sent.size(), 1u);
  EXPECT_EQ(view->sent[0].size(), game::NetworkManager::MAX_CHAT_LENGTH);
  EXPECT_TRUE(h->is_chat_open());  // the panel stays open after sending
}

// Both the writer's name and the message hold markup here, and both must come out letter for
// letter. A tag that took effect would vanish from the parsed text.
TEST_F(HudFixture, ReceivedChatIsPlainTextInTheWritersTeamColour) {
  game::HUD* h = make_hud();
  view->records[5] = {"[color=red]Eve", 2};
  auto* messages = h->get_node_as<vz::RichTextLabel>("ChatPanel/Messages");
  h->_on_chat_received(5, "[b]hi[/b]", game::NetworkManager::PUBLIC);
  h->_on_chat_received(77, "who?", game::NetworkManager::PUBLIC);
  EXPECT_EQ(messages->get_parsed_text(), "[color=red]Eve: [b]hi[/b]\nPlayer: who?\n");
  auto spans = messages->get_spans();
  ASSERT_GE(spans.size(), 4u);
  // Colours travel as 8-bit hex in the markup.
  EXPECT_LT(glm::length(glm::vec3(spans[0].color) - game::HUD::COLOR_TEAM2), 0.01f);
  EXPECT_EQ(spans[0].text, "[color=red]Eve: ");
  // This span belongs to writer 77, who has no record and so gets the name "Player" and team 1's
  // colour. The tolerance covers the 8-bit rounding: an error of 1/255 in all three channels is a
  // distance of about 0.007.
  EXPECT_LT(glm::length(glm::vec3(spans[2].color) - game::HUD::COLOR_TEAM1), 0.01f);
  // A relayed line brings the writer's name itself instead of a player id. Its unclosed tag must
  // not swallow the rest either.
  h->_on_relay_chat("Server", "[i]round over");
  EXPECT_NE(messages->get_parsed_text().find("Server: [i]round over\n"), std::string::npos);
}

// The limit is strict: 25 of 100 leaves the bar alone, 24 sets off the flash. The bar is tinted
// red 0.1 s later and is back to plain white by 0.3 s.
TEST_F(HudFixture, LowEnergyFlashesTheBarAndAQuarterDoesNot) {
  game::HUD* h = make_hud();
  auto* bar = h->get_node_as<vz::Control>("EnergyBar");
  h->_on_energy_changed(25.0f, 100.0f);
  step(0.05);
  EXPECT_EQ(bar->modulate, vz::Color(1.0f));
  h->_on_energy_changed(24.0f, 100.0f);
  step(0.1);
  EXPECT_GT(bar->modulate.r, 1.2f);
  EXPECT_LT(bar->modulate.g, 0.8f);
  step(0.2);
  EXPECT_EQ(bar->modulate, vz::Color(1.0f));
}

TEST_F(HudFixture, NotificationsFadeOutAndFlagEventsReadByTeam) {
  game::HUD* h = make_hud();
  auto* box = h->get_node_as<vz::VBoxContainer>("Notifications");
  h->show_flag_notification("taken", 1);
  h->show_flag_notification("captured", 2);
  // An event without a text of its own still adds a label, only an empty one, so the box holds
  // three.
  h->show_flag_notification("dropped", 1);
  ASSERT_EQ(box->get_child_count(), 3);
  EXPECT_EQ(dynamic_cast<vz::Label*>(box->get_child(0))->text, "Blue team's flag was taken!");
  EXPECT_EQ(dynamic_cast<vz::Label*>(box->get_child(1))->text, "Red team captured the flag!");
  EXPECT_EQ(dynamic_cast<vz::Label*>(box->get_child(2))->text, "");
  // At 2.75 s the labels are half faded and by 3.05 s they are gone, which fits a fade over the
  // last half second of three.
  step(2.75);
  auto* first = dynamic_cast<vz::Control*>(box->get_child(0));
  EXPECT_NEAR(first->modulate.a, 0.5f, 0.05f);
  step(0.3);
  EXPECT_EQ(box->get_child_count(), 0);
}

TEST(ServerChat, LinesAreSanitizedAndBlankOnesDropped) {
  // The second input is written as two literals because a hex escape takes every hex digit that
  // follows: in one literal the b would become part of the escape. An empty result is no value at
  // all, not an empty string, and long lines are cut to 256 characters.
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"hi", "hi"},
      {"a\x01" "b\x7f", "ab"},
      {" \x02\x03 ", std::nullopt},
      {"", std::nullopt},
      {std::string(300, 'y'), std::string(256, 'y')},
  };
  for (const Case& c : cases) {
    // The length names the case, as the inputs themselves hold unprintable characters.
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(game::NetworkManager::accept_chat_line(c.in), c.out);
  }
}

}  // namespace
