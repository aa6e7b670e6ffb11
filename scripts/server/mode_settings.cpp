/*
 * Checks the default mode and each rotation entry against the known game modes, warns about those
 * that fail and writes the result back into the same config.
 */
#include "scripts/server/mode_settings.h"

#include <algorithm>

#include "engine/os/platform.h"
#include "scripts/game_modes/mode_factory.h"
#include "scripts/server/server_config.h"

namespace game {

void enforce_known_modes(ServerConfig& config, vz::Platform& os) {
  const ServerConfig defaults;
  if (!is_known_game_mode(config.default_game_mode)) {
    os.push_warning("Unknown game mode '" + config.default_game_mode + "', keeping " + defaults.default_game_mode +
                    " (known modes: " + known_game_modes_text() + ")");
    config.default_game_mode = defaults.default_game_mode;
  }
  std::vector<std::string> kept;
  for (const std::string& name : config.mode_rotation) {
    if (is_known_game_mode(name)) {
      // Order and duplicates survive, so a mode listed twice still gets two turns.
      kept.push_back(name);
    } else {
      os.push_warning("Unknown game mode '" + name + "' in the mode rotation, left out (known modes: " +
                      known_game_modes_text() + ")");
    }
  }
  // A rotation that was empty from the start stays empty. Two unknown names, by contrast, leave
  // nothing kept and bring in the default rotation.
  if (kept.empty() && !config.mode_rotation.empty()) {
    os.push_warning("No known game mode in the mode rotation, keeping the default rotation");
    kept = defaults.mode_rotation;
  }
  config.mode_rotation = std::move(kept);
}

}  // namespace game
