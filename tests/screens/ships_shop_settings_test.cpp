/*
 * Drives the settings, ship selection and shop screens, plus the ship preview builder, and checks
 * what reaches the widgets, the profile, the fakes and the profile file. Each flow test calls
 * start() before it opens its screen, because start() creates the profile and the account client
 * the screen works with; a scripted service answer is set before the request that needs it.
 * Screens are worked through widget signals, key events or direct calls to their methods. Time
 * passes only when the tree is stepped or settle() waits on the sockets. The plain TEST cases need
 * no tree and call static or free functions directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/input/input.h"
#include "engine/io/json.h"
#include "engine/os/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/item_list.h"
#include "engine/ui/option_button.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/slider.h"
#include "engine/render/mesh_instance.h"
#include "resources/ships/ship_data.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_model.h"
#include "scripts/ui/ship_preview.h"
#include "scripts/ui/settings_menu.h"
#include "scripts/ui/ship_select.h"
#include "scripts/ui/shop.h"
#include "tests/screens/screens_fixture.h"
#include "tests/support/temp_dir.h"

using namespace screens_test;
using game::SettingsMenu;
using game::ShipSelect;
using game::Shop;

namespace {

// Counts exact matches only. FakeSounds puts the kind in front of each name, so "ui:ui_click" does
// not count an effect logged as "sfx:ui_click".
int count_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// A path that cannot be opened gives an empty string, because the iterator over a failed stream
// starts at its end. Comparing with non-empty text therefore also proves that the file exists.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Takes a key code, not an action name. Press and release get a frame each, so the tree sees the
// key go down and then up, and a later press of the same key starts from the released state. Two
// frames, about 0.033 seconds, have passed on return.
void press_action(vz::SceneTree& tree, int keycode) {
  vz::InputEvent e;
  e.type = vz::InputEvent::Type::KEY;
  e.keycode = keycode;
  e.pressed = true;
  tree.input().push_event(e);
  tree.step(1.0 / 60.0);
  e.pressed = false;
  tree.input().push_event(e);
  tree.step(1.0 / 60.0);
}

// ---- Settings --------------------------------------------------------------

struct SettingsFlow : ScreensFixture {
  // Borrowed: the root owns the screen, so this must not be used once the menu has closed itself.
  SettingsMenu* menu = nullptr;
  void open_menu() { menu = open<SettingsMenu>(SettingsMenu::SCENE); }
  // Reads the profile in memory; tests that care about the disk load player_data.json themselves.
  vz::Variant stored(const std::string& key) { return pd->get_setting(key); }
};

TEST_F(SettingsFlow, FreshProfileOpensWithDefaultsAndOpeningStoresNothing) {
  start();
  // Differs from the scales that quality 0 (0.5) and the default quality 2 (1.0) set in these
  // tests, so applying the default while opening would show.
  tree.os().render_scale = 0.8f;
  open_menu();
  // The sliders work in percent while the profile keeps 0 to 1, so a stored 0.7 stands at 70 here.
  EXPECT_DOUBLE_EQ(menu->music_slider->get_value(), 70.0);
  EXPECT_DOUBLE_EQ(menu->sfx_slider->get_value(), 100.0);
  EXPECT_EQ(menu->music_value->text, "70%");
  EXPECT_EQ(menu->quality_option->get_selected(), 2);
  EXPECT_TRUE(menu->vsync_box->button_pressed);
  EXPECT_TRUE(menu->particles_box->button_pressed);
  EXPECT_TRUE(menu->shadows_box->button_pressed);
  EXPECT_EQ(menu->sensitivity_value->text, "1.0");
  EXPECT_FALSE(menu->invert_y_box->button_pressed);
  EXPECT_TRUE(menu->vibration_box->button_pressed);
  EXPECT_TRUE(sounds->volumes.empty());
  EXPECT_TRUE(sounds->played.empty());
  EXPECT_FLOAT_EQ(tree.os().render_scale, 0.8f) << "opening applies nothing";
  EXPECT_FALSE(std::ifstream(user_dir.file("player_data.json")).good()) << "opening writes nothing";
}

TEST_F(SettingsFlow, EveryChangeIsAppliedAtOnceAndKeptInTheProfile) {
  start("");  // no token: the menu sends nothing to the service
  tree.os().set_feature("mobile");
  open_menu();
  // Zero is a real volume, not a missing one: it must reach the sound service as 0.0 and be shown
  // as "0%".
  menu->music_slider->set_value(0);
  EXPECT_EQ(sounds->volumes.back(), std::make_pair(std::string("music_volume"), 0.0));
  EXPECT_EQ(menu->music_value->text, "0%");
  // The slider starts at 100, so 90 and 80 are both real changes and give one click each; the last
  // one leaves 80 / 100 = 0.8 in the profile.
  for (int v : {90, 80}) menu->sfx_slider->set_value(v);
  EXPECT_EQ(count_of(sounds->played, "ui:ui_click"), 2) << "the effects slider clicks at every step";
  EXPECT_DOUBLE_EQ(stored("sfx_volume").get<double>(), 0.8);

  menu->quality_option->item_selected.emit(0);
  EXPECT_FLOAT_EQ(tree.os().render_scale, 0.5f);
  EXPECT_EQ(tree.os().shadow_atlas_size, 1024);
  EXPECT_EQ(stored("quality"), 0);
  // Changed behind the menu's back: if picking quality 0 a second time applied it again, the scale
  // would return to 0.5.
  tree.os().render_scale = 0.9f;
  menu->quality_option->item_selected.emit(0);
  EXPECT_FLOAT_EQ(tree.os().render_scale, 0.9f) << "the quality in force is not applied again";

  menu->vsync_box->set_pressed(false);
  EXPECT_FALSE(tree.os().vsync);
  EXPECT_EQ(stored("vsync"), false);
  // Switching vibration off must not buzz, and switching it on gives one 100 ms sample, so the
  // list ends with exactly one entry.
  menu->vibration_box->set_pressed(false);
  EXPECT_TRUE(tree.os().vibrations_ms.empty());
  menu->vibration_box->set_pressed(true);
  EXPECT_EQ(tree.os().vibrations_ms, std::vector<int>{100});
  // The sensitivity slider counts in hundredths: 150 is shown as "1.5" and stored as 1.5.
  menu->sensitivity_slider->set_value(150);
  EXPECT_EQ(menu->sensitivity_value->text, "1.5");
  EXPECT_DOUBLE_EQ(stored("sensitivity").get<double>(), 1.5);
  menu->invert_y_box->set_pressed(true);

  // Back keeps it all: the file already holds every change.
  press_action(tree, vz::keys::ESCAPE);
  // screen() treats a node queued for deletion as gone, so this holds whether or not the menu has
  // been freed yet.
  EXPECT_EQ(screen<SettingsMenu>("SettingsMenu"), nullptr);
  EXPECT_EQ(count_of(sounds->played, "ui:ui_back"), 1);
  vz::Variant file;
  ASSERT_TRUE(vz::json::load_file("user://player_data.json", file));
  const auto& s = file["settings"];
  EXPECT_DOUBLE_EQ(s["music_volume"].get<double>(), 0.0);
  EXPECT_EQ(s["quality"], 0);
  EXPECT_EQ(s["vsync"], false);
  EXPECT_EQ(s["invert_y"], true);
  EXPECT_DOUBLE_EQ(s["sensitivity"].get<double>(), 1.5);
}

TEST_F(SettingsFlow, ResetAppliesTheDefaultsQualityIncluded) {
  start();
  open_menu();
  // Quality, music and vsync are all moved off their defaults first, so the checks after the reset
  // cannot pass on values that never changed.
  menu->quality_option->item_selected.emit(0);
  menu->music_slider->set_value(20);
  menu->vsync_box->set_pressed(false);
  int announced = 0;
  // Reset stores and applies the defaults but stays silent; the apply button is what emits
  // settings_changed, so the counter reads 0 after the first press and 1 after the second.
  menu->settings_changed.connect([&] { ++announced; });
  menu->reset_button->press();
  EXPECT_EQ(menu->quality_option->get_selected(), 2);
  EXPECT_EQ(stored("quality"), 2);
  EXPECT_FLOAT_EQ(tree.os().render_scale, 1.0f) << "the stored quality is the one in force";
  EXPECT_EQ(tree.os().shadow_atlas_size, 4096);
  EXPECT_TRUE(tree.os().vsync);
  EXPECT_EQ(sounds->volumes.back(), std::make_pair(std::string("music_volume"), 0.7));
  EXPECT_EQ(menu->music_value->text, "70%");
  EXPECT_EQ(announced, 0);
  menu->apply_button->press();
  EXPECT_EQ(announced, 1);
}

TEST_F(SettingsFlow, OutOfRangeStoredValuesAreClampedOnLoadAndApplyAtStart) {
  // One fault per kind of value: music 5.0 comes down to 1.0, effects -1 up to 0, quality 7 down
  // to 2 and sensitivity 99 down to 3.0, while the text "yes" is no flag and gives way to the
  // default. The valid "shadows" entry must survive its bad neighbours.
  const std::string bad =
      R"({"settings":{"music_volume":5.0,"sfx_volume":-1,"quality":7,"sensitivity":99,"vsync":"yes",)"
      R"("shadows":false}})";
  { std::ofstream(user_dir.file("player_data.json")) << bad; }
  // The file has to be complete before this call, which adds the PlayerData that picks it up. The
  // temporary stream above closes at the end of its own statement, so the text is already on disk.
  start();
  EXPECT_DOUBLE_EQ(pd->get_setting("music_volume").get<double>(), 1.0);
  EXPECT_EQ(pd->get_setting("quality"), 2);
  open_menu();
  EXPECT_DOUBLE_EQ(menu->music_slider->get_value(), 100.0);
  EXPECT_DOUBLE_EQ(menu->sfx_slider->get_value(), 0.0);
  EXPECT_EQ(menu->quality_option->get_selected(), 2);
  EXPECT_EQ(menu->sensitivity_value->text, "3.0");
  EXPECT_TRUE(menu->vsync_box->button_pressed) << "a mistyped flag reads as its default";
  EXPECT_FALSE(menu->shadows_box->button_pressed);
  EXPECT_EQ(file_text(user_dir.file("player_data.json")), bad) << "loading rewrites nothing";

  // Start-up takes the stored quality and vsync without writing either.
  pd->settings["quality"] = 0;
  // Both values go straight into the map instead of through set_setting, so a change in the file
  // could come only from the start-up function.
  pd->settings["vsync"] = false;
  // A fresh platform holds nothing that the menu or the tree has set, so the values checked below
  // come from apply_stored_display_settings alone.
  vz::Platform os;
  game::apply_stored_display_settings(os, *pd);
  EXPECT_FLOAT_EQ(os.render_scale, 0.5f);
  EXPECT_EQ(os.shadow_atlas_size, 1024);
  EXPECT_FALSE(os.vsync);
  EXPECT_EQ(file_text(user_dir.file("player_data.json")), bad);
}

// ---- Ship selection --------------------------------------------------------

TEST(ShipStats, BarsSpreadTheCatalogueAndAbilitiesReadInOrder) {
  // The arguments are value, low and high. The bar shows how far the value lies between the two,
  // as 0 to 100, and is clamped outside them: 1000 between 700 and 1600 gives 300 / 900, a third
  // of the bar, while 2000 gives 100 and 500 gives 0.
  EXPECT_DOUBLE_EQ(ShipSelect::bar_value(1600, 700, 1600), 100.0);
  EXPECT_DOUBLE_EQ(ShipSelect::bar_value(2000, 700, 1600), 100.0);
  EXPECT_DOUBLE_EQ(ShipSelect::bar_value(700, 700, 1600), 0.0);
  EXPECT_DOUBLE_EQ(ShipSelect::bar_value(500, 700, 1600), 0.0);
  EXPECT_NEAR(ShipSelect::bar_value(1000, 700, 1600), 100.0 / 3.0, 1e-9);

  // Each pair starts inverted, low at 100 and high at 0, so the first ship sets both ends.
  double speed_lo = 100, speed_hi = 0, thrust_lo = 100, thrust_hi = 0;
  for (const auto& s : game::ShipData::get_all()) {
    SCOPED_TRACE(s->ship_name);
    const double sp = ShipSelect::bar_value(s->max_speed, ShipSelect::SPEED_LOW, ShipSelect::SPEED_HIGH);
    const double th = ShipSelect::bar_value(s->thrust_power, ShipSelect::THRUST_LOW, ShipSelect::THRUST_HIGH);
    // Strictly above zero: the LOW constants must stay below the weakest ship, or its bar would
    // look empty. A ship added with lower figures fails here.
    EXPECT_GT(sp, 0.0);
    EXPECT_GT(th, 0.0);
    speed_lo = std::min(speed_lo, sp), speed_hi = std::max(speed_hi, sp);
    thrust_lo = std::min(thrust_lo, th), thrust_hi = std::max(thrust_hi, th);
  }
  EXPECT_GT(speed_hi - speed_lo, 50.0) << "ships tell apart on the speed bar";
  EXPECT_GT(thrust_hi - thrust_lo, 50.0);

  const std::vector<std::pair<int, std::string>> abilities{
      {8, "Mines x3, Repel"}, {5, "X-Radar, Attach"}, {1, "None"}};
  for (const auto& [id, text] : abilities) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ShipSelect::abilities_text(*game::ShipData::get_by_id(id)), text);
  }
}

struct ShipsFlow : ScreensFixture {
  ShipSelect* ships = nullptr;
  void open_ships() { ships = open<ShipSelect>(ShipSelect::SCENE); }
};

TEST_F(ShipsFlow, NewProfileShowsTheLockedShipsAndStartsOnTheWarbird) {
  start();
  open_ships();
  ASSERT_EQ(ships->ship_list->get_item_count(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    // Rows follow the ship types from 0 to 8, so row 1 is the Warbird. Row 0, the Cadet, is locked
    // as well.
    const bool locked = i != 1;
    EXPECT_EQ(ships->ship_list->get_item_text(i).find(" [LOCKED]") != std::string::npos, locked);
  }
  EXPECT_EQ(ships->ship_list->get_selected(), 1);
  EXPECT_EQ(ships->name_label->text, "Warbird");
  EXPECT_EQ(ships->unlock_label->text, "UNLOCKED");
  EXPECT_EQ(ships->select_button->text, "SELECT");
  // The same third that bar_value gives for 1000 between 700 and 1600.
  EXPECT_NEAR(ships->energy_bar->get_value(), 100.0 / 3.0, 1e-4);
  EXPECT_EQ(ships->abilities_label->text, "Abilities: None");

  ships->show_ship(8);
  EXPECT_EQ(ships->unlock_label->text, "Unlocks at Level 15");
  EXPECT_TRUE(ships->select_button->disabled);
  EXPECT_EQ(ships->select_button->text, "LOCKED");
  // Called directly, past the disabled button, to prove that select_ship itself refuses a locked
  // ship.
  ships->select_ship();
  EXPECT_EQ(pd->equipped_ship, 1) << "a locked ship is never equipped";
}

TEST_F(ShipsFlow, KeysStopAtTheEndsAndThePreviewIsAModelThatTurns) {
  start();
  open_ships();
  ships->show_ship(0);
  EXPECT_EQ(ships->preview_ship(), nullptr) << "the Cadet has no model";
  // Drops whatever was logged so far, so the single click counted below belongs to the key press.
  sounds->played.clear();
  press_action(tree, vz::keys::UP);
  // At the first row the key still clicks but the selection neither moves nor wraps round to row
  // 8; the DOWN key at the last row is held the same way.
  EXPECT_EQ(ships->selected_index, 0);
  EXPECT_EQ(count_of(sounds->played, "ui:ui_click"), 1);
  ships->show_ship(8);
  press_action(tree, vz::keys::DOWN);
  EXPECT_EQ(ships->selected_index, 8);
  EXPECT_EQ(ships->ship_list->get_selected(), 8);

  vz::Node3D* model = ships->preview_ship();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(dynamic_cast<game::BaseShip*>(model), nullptr) << "a model, not a live ship";
  // Two seconds bring the model to about 1.0 radian, so it turns at half a radian per second.
  testing_support::step_for(tree, 2.0);
  EXPECT_NEAR(model->rotation.y, 1.0, 0.02);
  // This reference turns false when the node is freed. The raw pointer cannot show that and must
  // not be used after the rebuild.
  auto old = model->ref<vz::Node3D>();
  ships->show_ship(8);
  // A step of zero seconds lets the old preview go without turning the new one, so
  // preview_rotation must still be 0 below.
  tree.step(0.0);
  EXPECT_FALSE(old) << "showing again rebuilds the preview";
  ASSERT_NE(ships->preview_ship(), nullptr);
  EXPECT_NEAR(ships->preview_rotation, 0.0, 1e-9);
}

// Each preview is its type's own model, from the meshes the arena's ships
// share, centred on the turning axis and scaled to the view.
TEST(ShipPreview, EachTypeShowsItsSharedModelCentredAndFitted) {
  // Types 0 and 9 lie just outside the 1 to 8 that have a model, and both give null instead of an
  // empty node.
  EXPECT_EQ(game::build_ship_preview(0), nullptr);
  EXPECT_EQ(game::build_ship_preview(9), nullptr);
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(id);
    auto preview = game::build_ship_preview(id);
    ASSERT_NE(preview, nullptr);
    auto* model = dynamic_cast<vz::Node3D*>(preview->find_child("Model", false));
    ASSERT_NE(model, nullptr);
    const auto& surfaces = game::ShipModel::shared_surfaces(id);
    // Must be an ASSERT: the loop below indexes the children by surface number.
    ASSERT_EQ(model->get_child_count(), static_cast<int>(surfaces.size()));
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
      auto* mi = dynamic_cast<vz::MeshInstance*>(model->get_child(static_cast<int>(i)));
      ASSERT_NE(mi, nullptr);
      EXPECT_EQ(mi->mesh, surfaces[i].mesh);
    }
    const game::PreviewBounds b = game::ship_model_bounds(id);
    // The bounds are in the model's own coordinates, so scale and position are applied here by
    // hand. The longest side must come out as PREVIEW_SPAN and the centre at the origin: a hull
    // centred at z = 1 and scaled by 0.5 needs a position of z = -0.5.
    const glm::vec3 size = b.size() * model->scale;
    EXPECT_NEAR(std::max({size.x, size.y, size.z}), game::PREVIEW_SPAN, 1e-3f);
    const glm::vec3 centre = b.centre() * model->scale + model->position;
    EXPECT_LT(glm::length(centre), 1e-3f);
    EXPECT_GT(size.x, 1.0f) << "a real hull, not a speck";
  }
  // Guards against bounds that ignore the type and are the same for every ship.
  EXPECT_NE(game::ship_model_bounds(4).size(), game::ship_model_bounds(3).size());
}

TEST_F(ShipsFlow, TheChosenShipSurvivesARestart) {
  // No token, so this test is about the local profile file alone.
  start("");
  // Only an unlocked ship can be equipped, so type 5 is opened here without going through the
  // shop.
  pd->unlocked_ships = {1, 5};
  open_ships();
  std::vector<int> announced;
  ships->ship_selected.connect([&](int id) { announced.push_back(id); });
  ships->show_ship(5);
  ships->select_button->press();
  EXPECT_EQ(announced, std::vector<int>{5});
  EXPECT_EQ(ships->select_button->text, "SELECTED!");
  // The confirmation on the button is temporary; 0.6 seconds is enough for it to turn back.
  testing_support::step_for(tree, 0.6);
  EXPECT_EQ(ships->select_button->text, "SELECT");

  // Written at once: a new profile read from the file has it.
  game::PlayerData restarted;
  // This profile is never added to a tree, so its loading is called by hand. It reads the same
  // user directory that the first profile wrote to.
  restarted._load_local_data();
  EXPECT_EQ(restarted.equipped_ship, 5);
  press_action(tree, vz::keys::ESCAPE);
  EXPECT_EQ(screen<ShipSelect>("ShipSelect"), nullptr);
  EXPECT_EQ(count_of(sounds->played, "ui:ui_back"), 1);
}

TEST_F(ShipsFlow, ALoggedInPilotEquipsOnTheAccountAndARefusalIsShown) {
  start();
  pd->unlocked_ships = {1, 5};
  service.reply("POST", "/users/me/inventory/equip",
                testing_support::Reply{200, R"({"success":true,"message":"Equipped","data":{"equipped_ship":5}})"});
  open_ships();
  ships->show_ship(5);
  ships->select_ship();
  // The request travels over a real socket, so the test waits until the service double has
  // received it before looking inside.
  ASSERT_TRUE(settle([&] { return service.last("POST", "/users/me/inventory/equip").has_value(); }));
  auto sent = service.last("POST", "/users/me/inventory/equip");
  EXPECT_EQ(sent->header("Authorization"), "Bearer A1");
  // Comparing parsed documents ignores key order and spacing. The ship id travels as the string
  // "5", not as a number.
  EXPECT_EQ(json::parse(sent->body), json::parse(R"({"item_type":"ship","item_id":"5","equip":true})"));
  testing_support::step_for(tree, 0.6);
  EXPECT_EQ(ships->unlock_label->text, "UNLOCKED");

  // Refused by the service: kept on this machine, and the pilot is told.
  service.reply("POST", "/users/me/inventory/equip",
                testing_support::Reply{403, R"({"success":false,"message":"Ship not owned"})"});
  ships->show_ship(1);
  ships->select_ship();
  // The wait ends when the label stops reading "UNLOCKED", which works because showing an owned
  // ship has just put that text there.
  ASSERT_TRUE(settle([&] { return ships->unlock_label->text != "UNLOCKED"; }));
  EXPECT_EQ(ships->unlock_label->text, "Not saved to your account: Ship not owned");
  EXPECT_EQ(pd->equipped_ship, 1);
}

// ---- Shop ------------------------------------------------------------------

TEST(ShopCatalogue, PricesReadInTheirCurrency) {
  const std::vector<std::pair<int, std::string>> packs{{40, "$0.99"}, {41, "$2.49"}, {42, "$6.99"}, {43, "$14.99"}};
  const auto& gems = Shop::catalogue(Shop::GEMS);
  // Must be an ASSERT, since the loop reads both lists by the same index.
  ASSERT_EQ(gems.size(), packs.size());
  for (std::size_t i = 0; i < packs.size(); ++i) {
    SCOPED_TRACE(packs[i].second);
    EXPECT_EQ(gems[i].id, packs[i].first);
    EXPECT_EQ(Shop::price_text(gems[i]), packs[i].second);
  }
  EXPECT_EQ(Shop::price_text(Shop::catalogue(Shop::FEATURED)[1]), "100 Gems");
  // A free item still names its currency instead of showing an empty price.
  EXPECT_EQ(Shop::price_text(Shop::catalogue(Shop::SHIPS)[0]), "0 Coins");
  // Sums the entries of each category, so an item listed in two categories counts twice and any
  // change to the catalogue has to update the 25.
  int total = 0;
  for (int c = 0; c < Shop::CATEGORY_COUNT; ++c) total += static_cast<int>(Shop::catalogue(Shop::Category(c)).size());
  EXPECT_EQ(total, 25);
}

struct ShopFlow : ScreensFixture {
  Shop* shop = nullptr;
  // The shop opens behind its loading overlay; 0.55 seconds carries it past that, so the tests can
  // press buttons at once.
  void open_shop() {
    shop = open<Shop>(Shop::SCENE);
    testing_support::step_for(tree, 0.55);
  }
  // Goes through the dialog as a pilot would: the buy button only opens it and its OK button sends
  // the order. Callers open the item's category first. A failed ASSERT leaves this helper but not
  // the calling test.
  void buy(int id) {
    vz::Button* b = shop->buy_button_of(id);
    ASSERT_NE(b, nullptr);
    b->press();
    ASSERT_TRUE(shop->purchase_dialog->visible);
    shop->purchase_dialog->get_ok_button()->press();
  }
  // True once the purchase is over, whatever its result; the notice tells success from failure.
  bool answered() const { return !shop->is_purchasing; }
};

TEST_F(ShopFlow, OpensOnFeaturedWithTheWarbirdOwnedAndTheCompactCurrency) {
  start();
  pd->coins = 12500;
  service.envelope("GET", "/shop", true, "", {{"coins", 12500}, {"gems", 3}, {"owned", {10, 30}}});
  // Opened without open_shop(), whose wait would hide the overlay that the next line checks.
  shop = open<Shop>(Shop::SCENE);
  EXPECT_TRUE(shop->loading_overlay->visible);
  EXPECT_EQ(shop->coins_label->text, "12.5K Coins");
  // Both conditions are needed: the request must have arrived, and the shop must have finished
  // loading.
  ASSERT_TRUE(settle([&] { return service.last("GET", "/shop").has_value() && !shop->is_loading; }));
  EXPECT_EQ(shop->current_category, Shop::FEATURED);
  EXPECT_FALSE(shop->loading_overlay->visible);
  EXPECT_TRUE(shop->category_buttons[Shop::FEATURED]->button_pressed);

  shop->category_buttons[Shop::SHIPS]->press();
  EXPECT_FALSE(shop->category_buttons[Shop::FEATURED]->button_pressed);
  ASSERT_NE(shop->buy_button_of(10), nullptr);
  EXPECT_EQ(shop->buy_button_of(10)->text, "OWNED");
  EXPECT_TRUE(shop->buy_button_of(10)->disabled);
  EXPECT_FALSE(shop->buy_button_of(11)->disabled);
  shop->category_buttons[Shop::COSMETICS]->press();
  EXPECT_EQ(shop->buy_button_of(30)->text, "OWNED") << "the service's owned items are marked";

  // A confirmation with the dialog closed sends nothing; refresh goes back to FEATURED.
  shop->buy_button_of(31)->press();
  press_action(tree, vz::keys::ESCAPE);
  EXPECT_FALSE(shop->purchase_dialog->visible);
  EXPECT_NE(screen<Shop>("Shop"), nullptr) << "escape closed the dialog, not the shop";
  // Called directly although the dialog is closed. The step after it gives a wrongly sent order
  // the chance to leave before the service is checked.
  shop->confirm_purchase();
  tree.step(0.1);
  EXPECT_FALSE(service.last("POST", "/shop/purchase").has_value());
  shop->refresh_button->press();
  testing_support::step_for(tree, 0.55);
  EXPECT_EQ(shop->current_category, Shop::FEATURED);
}

TEST_F(ShopFlow, APurchaseSucceedsOnlyOnTheServiceAnswer) {
  start();
  pd->coins = 5000;
  pd->gems = 10;
  // "owned" holds shop item ids and "ships" holds ship types, so item 11 is ship 2. The answer is
  // held back for 150 ms, which leaves time to check the screen before it arrives.
  service.envelope("POST", "/shop/purchase", true, "Purchase successful",
                   {{"coins", 2000}, {"gems", 10}, {"owned", {10, 11}}, {"ships", {1, 2}}}, 200, 150);
  open_shop();
  shop->category_buttons[Shop::SHIPS]->press();
  buy(11);
  EXPECT_TRUE(shop->loading_overlay->visible);
  EXPECT_FALSE(shop->notice_panel->visible) << "nothing is claimed before the answer";
  EXPECT_EQ(pd->coins, 5000);
  ASSERT_TRUE(settle([&] { return answered(); }));
  auto sent = service.last("POST", "/shop/purchase");
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(json::parse(sent->body), json::parse(R"({"item_type":"ship","item_id":"11"})"));
  EXPECT_EQ(shop->notice_label->text, "Purchase successful!");
  EXPECT_FALSE(shop->loading_overlay->visible);
  // The balance is the one the service returned, and it is also written to the profile file.
  EXPECT_EQ(pd->coins, 2000);
  EXPECT_EQ(shop->coins_label->text, "2.0K Coins");
  EXPECT_TRUE(pd->is_ship_unlocked(2)) << "the Javelin bought can be flown";
  EXPECT_EQ(shop->buy_button_of(11)->text, "OWNED");
  vz::Variant file;
  ASSERT_TRUE(vz::json::load_file("user://player_data.json", file));
  EXPECT_EQ(file["coins"], 2000);

  // The notice stays two seconds, fades for half of one and goes.
  testing_support::step_for(tree, 2.2);
  EXPECT_TRUE(shop->notice_panel->visible);
  // 2.2 seconds is 0.2 into the half-second fade; the next 0.4 makes 2.6, past its end at 2.5.
  EXPECT_LT(shop->notice_panel->modulate.a, 1.0f);
  testing_support::step_for(tree, 0.4);
  EXPECT_FALSE(shop->notice_panel->visible);
}

TEST_F(ShopFlow, RefusedUnknownSlowAndDownPurchasesChangeNothing) {
  // The client gives up after 400 ms, well before the 1200 ms that the "slow" case takes to
  // answer.
  start("A1", 400);
  pd->coins = 100;
  pd->gems = 5;
  open_shop();
  struct Case {
    std::string name;
    bool success;
    std::string message;
    int status, delay_ms;
    bool stop_service;
    std::string shown;
  };
  // "down" has to stay last: it stops the service, and nothing starts it again. A time-out and a
  // dead service read the same to the pilot.
  const std::vector<Case> cases{
      {"refused", false, "Not enough coins", 402, 0, false, "Purchase failed: Not enough coins"},
      {"unknown", false, "Unknown item", 404, 0, false, "Purchase failed: Unknown item"},
      {"success without data", true, "", 200, 0, false, "Purchase failed: unexpected answer from the shop"},
      {"slow", true, "", 200, 1200, false, "Purchase failed: no answer from the shop"},
      {"down", true, "", 200, 0, true, "Purchase failed: no answer from the shop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "success without data") {
      // The answer claims success, but its data is a list instead of an object, so there is no
      // balance to take over and the purchase counts as failed.
      service.reply("POST", "/shop/purchase", testing_support::Reply{200, R"({"success":true,"data":[]})"});
    } else {
      // The 999s and the owned item 20 are markers: if such an answer were applied, the balances
      // or the "BUY" text checked below would change.
      service.envelope("POST", "/shop/purchase", c.success, c.message,
                       c.success ? json{{"coins", 999}, {"gems", 999}, {"owned", {20}}} : json::object(), c.status,
                       c.delay_ms);
    }
    if (c.stop_service) service.stop();
    shop->category_buttons[Shop::UPGRADES]->press();
    buy(20);
    ASSERT_TRUE(settle([&] { return answered(); }));
    EXPECT_EQ(shop->notice_label->text, c.shown);
    EXPECT_FALSE(shop->loading_overlay->visible);
    EXPECT_EQ(pd->coins, 100);
    EXPECT_EQ(pd->gems, 5);
    // The item stays for sale, which the next case relies on to buy it again.
    EXPECT_EQ(shop->buy_button_of(20)->text, "BUY");
  }
}

}  // namespace
