#pragma once

namespace vz {
class SceneRegistry;
}

namespace game {
// The front-end screens: login, main menu, server browser, lobby, the
// galaxy overlay, ship selection, shop and settings.
void register_ui_scenes(vz::SceneRegistry& registry);
}  // namespace game
