/*
 * Builds the whole menu as a widget tree in the constructor, then wires it up in _ready, where the
 * scene tree is there to find the profile and account nodes under the root. Button presses run
 * through open_screen, which settles on the target or the login scene and hands it to
 * change_screen. Profile signals run the other way, through refresh_player_labels and
 * refresh_currency into the labels. The service nodes are looked up again at each use and tested
 * for null, so the menu still comes up with guest values when they are absent.
 */
#include "scripts/ui/main_menu.h"

#include <fmt/format.h>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/main/local_data.h"
#include "scripts/main/log.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/ui/screen_kit.h"

namespace game {

// Needs no scene tree: only widgets are made here, and signals wait for _ready. Each container is
// filled while a local unique_ptr holds it and is then moved into its parent, so the local must
// not be used after its add_child.
MainMenu::MainMenu() : vz::Control("MainMenu") {
  set_process_input(true);
  full_rect = true;
  look::add_background(*this);

  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 12);
  auto title = look::label("Title", "VIRIVEZIR", 48, look::ACCENT);
  title->horizontal_alignment = vz::Label::Align::CENTER;
  box->add_child(std::move(title));

  auto pilot = std::make_unique<vz::PanelContainer>("Pilot");
  pilot->add_theme_stylebox_override("panel", look::panel_style());
  auto pilot_box = std::make_unique<vz::VBoxContainer>("PilotBox");
  // add_child hands back a raw pointer to the widget it took over. The members filled this way own
  // nothing; the tree does.
  name_label = pilot_box->add_child(look::label("NameLabel", "Guest", 24));
  level_label = pilot_box->add_child(look::label("LevelLabel", "Not logged in", 16, look::TEXT_DIM));
  auto money = std::make_unique<vz::HBoxContainer>("Currency");
  money->add_theme_constant_override("separation", 24);
  coins_label = money->add_child(look::label("CoinsLabel", "0", 18, {1.0f, 0.85f, 0.3f, 1.0f}));
  gems_label = money->add_child(look::label("GemsLabel", "0", 18, {0.5f, 0.9f, 1.0f, 1.0f}));
  pilot_box->add_child(std::move(money));
  pilot->add_child(std::move(pilot_box));
  box->add_child(std::move(pilot));

  const glm::vec2 button_size{320, 48};
  play_button = box->add_child(look::button("PlayButton", "PLAY", button_size));
  ships_button = box->add_child(look::button("ShipsButton", "SHIPS", button_size));
  clan_button = box->add_child(look::button("ClanButton", "CLAN", button_size));
  shop_button = box->add_child(look::button("ShopButton", "SHOP", button_size));
  settings_button = box->add_child(look::button("SettingsButton", "SETTINGS", button_size));
  tutorial_button = box->add_child(look::button("TutorialButton", "TUTORIAL", button_size));
  quit_button = box->add_child(look::button("QuitButton", "QUIT", button_size));
  notice_label = box->add_child(look::label("Notice", "", 15, look::TEXT_DIM));
  notice_label->horizontal_alignment = vz::Label::Align::CENTER;
  center->add_child(std::move(box));
  add_child(std::move(center));

  auto dialog = std::make_unique<vz::ConfirmationDialog>("QuitDialog");
  dialog->title = "Quit";
  dialog->dialog_text = "Are you sure you want to quit?";
  dialog->set_ok_button_text("Quit");
  dialog->set_cancel_button_text("Cancel");
  quit_dialog = add_child(std::move(dialog));
}

// Null when the menu is outside a tree, when no such node is found, or when the node of that name
// has another type. Callers treat null like a pilot who is not logged in.
APIClient* MainMenu::_api() const {
  return get_tree() ? dynamic_cast<APIClient*>(get_tree()->get_root()->find_child(APIClient::SERVICE_NAME, false))
                    : nullptr;
}

void MainMenu::_ready() {
  play_button->pressed.connect(this, [this] { open_screen(SERVER_BROWSER_SCENE, true); });
  ships_button->pressed.connect(this, [this] { open_screen(SHIP_SELECT_SCENE, false); });
  clan_button->pressed.connect(this, [this] { open_screen(CLAN_SCENE, true); });
  shop_button->pressed.connect(this, [this] { open_screen(SHOP_SCENE, false); });
  settings_button->pressed.connect(this, [this] { open_screen(SETTINGS_SCENE, false); });
  tutorial_button->pressed.connect(this, [this] { open_screen(TUTORIAL_SCENE, false); });
  // Quit does not pass through open_screen, so it plays its own click.
  quit_button->pressed.connect(this, [this] {
    play_ui_sound(this, "ui_click");
    show_quit_dialog();
  });
  quit_dialog->confirmed.connect(this, [this] { _quit(); });
  // Gives the keyboard focus a place in the menu again once the dialog is dismissed.
  quit_dialog->canceled.connect(this, [this] { play_button->grab_focus(); });
  if (auto* pd = dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false))) {
    pd->data_updated.connect(this, [this] { refresh_player_labels(); });
    pd->currency_changed.connect(this, [this](int coins, int gems) { refresh_currency(coins, gems); });
  }
  // The signals connected above report later changes only, so the labels are filled once by hand
  // from what the profile holds now.
  refresh_player_labels();
  APIClient* api = _api();
  // change_screen only queues the swap, so the rest of this method still runs on this menu even
  // when the login screen is about to replace it.
  if (!api || !api->is_logged_in()) {
    change_screen(this, LOGIN_SCENE);
  } else {
    api->get_me();
  }
  if (UiSounds* s = ui_sounds(this)) s->play_music("menu", 1.0);
  play_button->grab_focus();
}

// The name decides between guest and pilot after plain_text has cleaned it, so a name made only of
// control characters also shows as Guest. The limits of 32 and 8 count characters, not bytes.
void MainMenu::refresh_player_labels() {
  auto* pd = dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false));
  const std::string name = pd ? plain_text(pd->username, 32) : std::string();
  if (name.empty()) {
    name_label->text = "Guest";
    level_label->text = "Not logged in";
  } else {
    const std::string tag = plain_text(pd->clan_tag, 8);
    // Tag "ABC" and name "Nova" give "[ABC] Nova"; with an empty tag the name stands alone,
    // without brackets.
    name_label->text = tag.empty() ? name : fmt::format("[{}] {}", tag, name);
    level_label->text = fmt::format("Level {}", pd->account_level);
  }
  // Currency is refreshed for guests too, and falls back to 0 only when there is no profile node.
  refresh_currency(pd ? pd->coins : 0, pd ? pd->gems : 0);
}

// Also the direct handler of currency_changed, so a purse change leaves the name and level alone.
// 1500 coins read "1.5K coins".
void MainMenu::refresh_currency(int coins, int gems) {
  coins_label->text = format_compact(coins) + " coins";
  gems_label->text = format_compact(gems) + " gems";
}

std::string MainMenu::open_screen(const std::string& scene, bool needs_token) {
  play_ui_sound(this, "ui_click");
  APIClient* api = _api();
  // Play without a login gives LOGIN_SCENE, while Ships, which passes needs_token as false, keeps
  // its own scene whether or not the pilot is logged in.
  std::string target = (needs_token && !(api && api->is_logged_in())) ? LOGIN_SCENE : scene;
  if (!change_screen(this, target)) {
    // A screen this build does not have: say so and stay.
    log_warn(this, "MainMenu: no scene " + target);
    notice_label->text = "This screen is not available yet";
    return {};
  }
  // A returned name means the change is queued, not done: this menu is still in the tree here.
  return target;
}

void MainMenu::show_quit_dialog() { quit_dialog->popup_centered(); }

void MainMenu::_unhandled_input(vz::InputEvent& event) {
  // While the dialog is open, the cancel action is left unhandled here, so it does not pop the
  // dialog up a second time.
  if (quit_dialog->visible) return;
  if (get_tree()->input().is_action_event(event, "ui_cancel")) {
    event.handled = true;
    show_quit_dialog();
  }
}

void MainMenu::_quit() {
  // The save is reached through the LocalDataOwner interface, not PlayerData, and has to come
  // before quit is requested.
  if (auto* pd = dynamic_cast<LocalDataOwner*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false)))
    pd->_save_local_data();
  get_tree()->quit(0);
}

}  // namespace game
