#pragma once
// The front door of the client: who is flying, the pilot's currency, and
// the way to every other screen. A pilot without an access token is sent
// on to the login screen, as are Play and Clan without one. It holds no
// state of its own: everything shown comes from the profile.
#include <string>

#include "engine/ui/control.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class ConfirmationDialog;
}  // namespace vz

namespace game {

class APIClient;

class MainMenu : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/main_menu";
  static constexpr const char* LOGIN_SCENE = "scenes/ui/login_screen";
  static constexpr const char* SERVER_BROWSER_SCENE = "scenes/ui/server_browser";
  static constexpr const char* SHIP_SELECT_SCENE = "scenes/ui/ship_select";
  static constexpr const char* CLAN_SCENE = "scenes/ui/clan_menu";
  static constexpr const char* SHOP_SCENE = "scenes/ui/shop";
  static constexpr const char* SETTINGS_SCENE = "scenes/ui/settings";
  static constexpr const char* TUTORIAL_SCENE = "scenes/game/tutorial_arena";

  MainMenu();

  vz::Label* name_label = nullptr;
  vz::Label* level_label = nullptr;
  vz::Label* coins_label = nullptr;
  vz::Label* gems_label = nullptr;
  // Says when a screen is not part of this build.
  vz::Label* notice_label = nullptr;
  vz::Button* play_button = nullptr;
  vz::Button* ships_button = nullptr;
  vz::Button* clan_button = nullptr;
  vz::Button* shop_button = nullptr;
  vz::Button* settings_button = nullptr;
  vz::Button* tutorial_button = nullptr;
  vz::Button* quit_button = nullptr;
  vz::ConfirmationDialog* quit_dialog = nullptr;

  void refresh_player_labels();
  void refresh_currency(int coins, int gems);
  // A menu button: its click, then the target (or the login screen when the
  // target needs a token the pilot lacks). The scene actually chosen.
  std::string open_screen(const std::string& scene, bool needs_token);
  void show_quit_dialog();

  void _ready() override;
  void _unhandled_input(vz::InputEvent& event) override;

 private:
  APIClient* _api() const;
  void _quit();
};

}  // namespace game
