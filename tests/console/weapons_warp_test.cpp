/*
 * Exercises the two ship console panels against live ships, checking the text, colours and
 * visibility of their widgets and the state they write back. Both fixtures create a ship and a
 * panel through the shared panel fixture, which also steps frames and records sounds. The tests
 * set fields on the ship directly, then call refresh() or run frames, because the two paths update
 * different parts of a panel. Control presses go the other way: the ship, the panel's signals and
 * the recorded sounds must all agree afterwards.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/progress_bar.h"
#include "resources/ships/ship_data.h"
#include "scripts/ui/ship_console/warp_panel.h"
#include "scripts/ui/ship_console/weapons_panel.h"
#include "tests/console/panel_fixture.h"

using game::WarpPanel;
using game::WeaponsPanel;

namespace {

struct Weapons : console_test::PanelTest {
  game::BaseShip* own = nullptr;
  WeaponsPanel* panel = nullptr;
  void SetUp() override {
    PanelTest::SetUp();
    own = ship({0, 0, 0}, "Own");
    panel = add(std::make_unique<WeaponsPanel>());
  }
  // T defaults to Label, so plain at("...") reads text and other widget kinds name their type.
  // Paths start at the panel's box, so moving a widget inside it breaks these lookups.
  template <class T = vz::Label>
  T* at(const char* path) const {
    return panel->get_box()->get_node_as<T>(path);
  }
  vz::Color led() const { return at<vz::ColorRect>("PrimaryWeapon/HeatContainer/LED")->color; }
};

TEST_F(Weapons, ShowsTheShipsArsenal) {
  panel->initialize(nullptr);
  EXPECT_FALSE(at<vz::Control>("PrimaryWeapon")->visible);
  EXPECT_FALSE(at<vz::Control>("SecondaryWeapon")->visible);
  EXPECT_FALSE(at<vz::Control>("BombBay")->visible);

  // rocket_count is left alone here, which is why the secondary section stays hidden while the
  // other two fill in.
  own->bullet_level = 3;
  own->bomb_level = 2;
  own->mine_count = 4;
  // The enemy sits 250 units down -z from a ship at the origin, hence "(250m)" in the target line.
  auto* target = ship({0, 0, -250}, "Enemy");
  own->set_current_target(target);
  panel->initialize(own);
  EXPECT_EQ(at("PrimaryWeapon/NameRow/Name")->text, "Triple Pulse");
  EXPECT_FALSE(at<vz::Control>("SecondaryWeapon")->visible);
  EXPECT_EQ(at("BombBay/Type")->text, "Enhanced");
  EXPECT_EQ(at("BombBay/Count")->text, "x4");
  EXPECT_EQ(at("Targeting/TargetInfo")->text, "Enemy (250m)");

  // Names and counts change only at a refresh; the target line too.
  own->rocket_count = 5;
  target->queue_free();
  // The queued free happens at the end of this frame; without it the target would still exist when
  // refresh() looks.
  frames(1);
  EXPECT_FALSE(at<vz::Control>("SecondaryWeapon")->visible);
  panel->refresh();
  EXPECT_EQ(at("SecondaryWeapon/Name")->text, "Rockets");
  EXPECT_EQ(at("SecondaryWeapon/Ammo")->text, "Ammo: 5");
  EXPECT_EQ(at("Targeting/TargetInfo")->text, "No Target");
}

TEST_F(Weapons, HeatLampAndControls) {
  panel->initialize(own);
  struct Case {
    float heat;
    float cooldown;
    // Lamp colour right after refresh(), then after one more frame. The rows differ in the second
    // one: at heat 0.5 with a cooldown of 0.1 the lamp is yellow on refresh and green a frame
    // later, while rows with no cooldown keep their colour.
    vz::Color refreshed, framed;
  } cases[] = {{0.2f, 0.0f, WeaponsPanel::HEAT_GREEN, WeaponsPanel::HEAT_GREEN},
               {0.5f, 0.1f, WeaponsPanel::HEAT_YELLOW, WeaponsPanel::HEAT_GREEN},
               {0.75f, 0.0f, WeaponsPanel::HEAT_ORANGE, WeaponsPanel::HEAT_ORANGE},
               {0.95f, 0.0f, WeaponsPanel::HEAT_RED, WeaponsPanel::HEAT_RED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heat);
    own->weapon_heat = c.heat;
    own->weapon_cooldown = c.cooldown;
    own->set_physics_process(false);  // hold the heat where it is
    panel->refresh();
    EXPECT_EQ(led(), c.refreshed);
    EXPECT_NEAR(at<vz::ProgressBar>("PrimaryWeapon/HeatContainer/HeatBar")->get_value(), c.heat * 100.0, 1e-3);
    frames(1);
    EXPECT_EQ(led(), c.framed);
  }

  std::vector<bool> armed;
  std::vector<int> modes;
  panel->weapon_armed.connect(panel, [&](bool a) { armed.push_back(a); });
  panel->fire_mode_changed.connect(panel, [&](int m) { modes.push_back(m); });
  at<vz::Button>("BombBay/ArmToggle")->press();
  // One press must reach the ship, the signal and the sound player; comparing whole vectors also
  // catches a second announcement.
  EXPECT_TRUE(own->is_bombs_armed());
  EXPECT_EQ(armed, (std::vector<bool>{true}));
  EXPECT_EQ(sounds->ui, (std::vector<std::string>{"weapon_arm"}));
  // Closing and reopening keeps it armed, without announcing it again.
  panel->refresh();
  EXPECT_TRUE(at<vz::Button>("BombBay/ArmToggle")->button_pressed);
  EXPECT_EQ(armed.size(), 1u);

  auto* fire = at<vz::OptionButton>("PrimaryWeapon/NameRow/FireMode");
  ASSERT_EQ(fire->get_item_count(), 3);
  EXPECT_EQ(fire->get_item_text(2), "AUTO");
  fire->show_popup();
  // Emitting from the popup's own list takes the path of a user's choice. The item index is the
  // stored mode, so AUTO at index 2 gives fire_mode 2.
  fire->get_popup_list()->item_selected.emit(2);
  EXPECT_EQ(own->fire_mode, 2);
  EXPECT_EQ(modes, (std::vector<int>{2}));
  auto* aim = at<vz::OptionButton>("Targeting/ModeSelect");
  EXPECT_EQ(aim->get_item_text(1), "LEAD");
  aim->show_popup();
  aim->get_popup_list()->item_selected.emit(1);
  EXPECT_EQ(own->targeting_mode, 1);
}

struct Warp : console_test::PanelTest {
  game::BaseShip* own = nullptr;
  WarpPanel* panel = nullptr;
  int engaged = 0, aborted = 0;
  void SetUp() override {
    PanelTest::SetUp();
    own = ship({0, 0, 0}, "Own");
    panel = add(std::make_unique<WarpPanel>());
    panel->warp_engaged.connect(panel, [this] { ++engaged; });
    panel->warp_aborted.connect(panel, [this] { ++aborted; });
  }
  // Counts matches instead of testing for presence, so a sound played by both ship and panel would
  // show up as 2.
  int effect_count(const std::string& name) const {
    return static_cast<int>(std::count(sounds->effects.begin(), sounds->effects.end(), name));
  }
  // Joins the three labels into one string, so a single comparison covers all the figures.
  std::string figures() const {
    auto* info = panel->get_box()->get_node("WarpInfo");
    return info->get_node_as<vz::Label>("ChargeTime")->text + " " + info->get_node_as<vz::Label>("Cooldown")->text +
           " " + info->get_node_as<vz::Label>("Multiplier")->text;
  }
};

TEST_F(Warp, FollowsTheWholeCycle) {
  panel->initialize(nullptr);
  EXPECT_EQ(panel->get_state_text(), "OFFLINE");
  EXPECT_TRUE(panel->engage_button()->disabled);
  // With no ship the panel falls back to its default figures.
  EXPECT_EQ(figures(), "Charge: 3.0s Cooldown: 60s Speed: 5.0x");

  // Works on a copy, because get_by_id() hands out data that other users of the same id may share.
  auto data = std::make_shared<game::ShipData>(*game::ShipData::get_by_id(1));
  data->warp_charge_time = 2.5f;
  data->warp_cooldown = 0.0f;  // keeps the default
  data->warp_speed_multiplier = 4.0f;
  own->ship_data = data;
  panel->initialize(own);
  EXPECT_EQ(figures(), "Charge: 2.5s Cooldown: 60s Speed: 4.0x");
  EXPECT_EQ(panel->get_state_text(), "READY");
  EXPECT_FALSE(panel->engage_button()->disabled);

  panel->engage_button()->press();
  EXPECT_EQ(engaged, 1);
  EXPECT_EQ(effect_count("warp_charge"), 1);  // the ship's, and no second from the panel
  EXPECT_TRUE(sounds->ui.empty());
  EXPECT_EQ(panel->get_state_text(), "CHARGING");
  EXPECT_TRUE(panel->abort_button()->visible);
  frames(90);  // 1.5 s of the ship's fixed 3 s charge
  EXPECT_NEAR(panel->get_box()->get_node_as<vz::ProgressBar>("StatusDisplay/ChargeBar")->get_value(), 50.0, 2.0);
  // 185 frames in total, about 3.08 s, just past the 3 s charge. The next 125 frames, about 2.08
  // s, outlast the active phase.
  frames(95);
  EXPECT_EQ(panel->get_state_text(), "ACTIVE");
  EXPECT_FALSE(panel->abort_button()->visible);
  frames(125);
  EXPECT_EQ(panel->get_state_text(), "COOLDOWN: 60s");
  EXPECT_EQ(panel->get_state_color(), glm::vec4(1.0f, 0.65f, 0.0f, 1.0f));

  // ENGAGE while cooling down: nothing is asked, signalled or sounded.
  panel->engage();
  EXPECT_EQ(engaged, 1);
  EXPECT_EQ(effect_count("warp_charge"), 1);
  EXPECT_TRUE(sounds->ui.empty());
  EXPECT_EQ(panel->get_state_text(), "COOLDOWN: 60s");

  // Shorter than one 1/60 s frame, so two frames are enough to finish the cooldown without waiting
  // out 60 s.
  own->warp_cooldown = 0.01f;
  frames(2);
  EXPECT_EQ(panel->get_state_text(), "READY");
  panel->engage();
  // Aborts before any frame runs, so the READY text below has to come from the press itself.
  panel->abort_button()->press();
  EXPECT_EQ(aborted, 1);
  EXPECT_FALSE(own->get_is_warp_charging());
  EXPECT_EQ(panel->get_state_text(), "READY");

  // A ship not yet initialised cannot warp.
  own->is_initialized = false;
  // No refresh() is called: the panel must notice the ship's change on its own frame update.
  frames(1);
  EXPECT_EQ(panel->get_state_text(), "UNAVAILABLE");
  EXPECT_TRUE(panel->engage_button()->disabled);
}

}  // namespace
