#pragma once
// The game's input actions ("thrust", "fire_bullet", ...) with their default
// keyboard and mouse bindings. The executables and tests that read the
// player's controls call this once on a fresh tree.
namespace vz {
class Input;
}

namespace game {

void add_default_input_actions(vz::Input& input);

}  // namespace game
