/*
 * Ties each UI scene's name to a factory in the registry, so a screen is built only when its
 * factory is run. Each call of a factory makes a new object and hands over its ownership.
 */
#include "scripts/ui/ui_scenes.h"

#include "engine/core/scene_registry.h"
#include "scripts/ui/galaxy_overlay.h"
#include "scripts/ui/lobby.h"
#include "scripts/ui/login_screen.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/server_browser.h"
#include "scripts/ui/settings_menu.h"
#include "scripts/ui/ship_select.h"
#include "scripts/ui/shop.h"
#include "scripts/ui/tutorial_ui.h"

namespace game {

void register_ui_scenes(vz::SceneRegistry& registry) {
  registry.add(LoginScreen::SCENE, [] { return std::make_unique<LoginScreen>(); });
  registry.add(MainMenu::SCENE, [] { return std::make_unique<MainMenu>(); });
  registry.add(ServerBrowser::SCENE, [] { return std::make_unique<ServerBrowser>(); });
  registry.add(Lobby::SCENE, [] { return std::make_unique<Lobby>(); });
  registry.add(GalaxyOverlay::SCENE, [] { return std::make_unique<GalaxyOverlay>(); });
  registry.add(ShipSelect::SCENE, [] { return std::make_unique<ShipSelect>(); });
  registry.add(Shop::SCENE, [] { return std::make_unique<Shop>(); });
  registry.add(SettingsMenu::SCENE, [] { return std::make_unique<SettingsMenu>(); });
  // Goes through the builder because the TutorialUI constructor adds no children; a bare object
  // would find none of its parts and show no lesson, hint or prompt.
  registry.add(TutorialUI::SCENE, [] { return std::unique_ptr<vz::Node>(build_tutorial_ui_scene()); });
}

}  // namespace game
