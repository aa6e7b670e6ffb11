#pragma once
// The modes a server can play, by the word that names them in settings, the
// rotation and the console.
#include <memory>
#include <string>
#include <vector>

namespace game {

class BaseGameMode;

}  // namespace game

namespace vz {
class Node;
}

namespace game {

// "deathmatch", "ctf", "turf", in that order.
const std::vector<std::string>& known_game_modes();
bool is_known_game_mode(const std::string& name);
// "deathmatch, ctf, turf"
std::string known_game_modes_text();
// A new mode of that name; null for a name that is not known.
std::unique_ptr<BaseGameMode> create_game_mode(const std::string& name);

// A client's copy of the server's mode, added to the arena with its flags or
// zones: it applies no rule and shows what the server's sync records say.
// Null for a name that is not known.
BaseGameMode* add_mode_view(vz::Node* arena, const std::string& name);
// The mode copy of that arena; null without one.
BaseGameMode* find_mode_view(vz::Node* arena);

}  // namespace game
