/*
 * Turns mode names into mode objects and manages the display copy a client keeps under its arena.
 * The name list and the branches of create_game_mode must agree, since a listed name without a
 * branch passes is_known_game_mode yet yields null.
 */
#include "scripts/game_modes/mode_factory.h"

#include <algorithm>

#include "scripts/game_modes/ctf_mode.h"
#include "scripts/game_modes/deathmatch_mode.h"
#include "scripts/game_modes/turf_mode.h"

namespace game {

const std::vector<std::string>& known_game_modes() {
  static const std::vector<std::string> names{"deathmatch", "ctf", "turf"};
  return names;
}

bool is_known_game_mode(const std::string& name) {
  const auto& names = known_game_modes();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string known_game_modes_text() {
  std::string text;
  for (const std::string& n : known_game_modes()) text += (text.empty() ? "" : ", ") + n;
  return text;
}

std::unique_ptr<BaseGameMode> create_game_mode(const std::string& name) {
  if (name == "deathmatch") return std::make_unique<DeathmatchMode>();
  if (name == "ctf") return std::make_unique<CTFMode>();
  if (name == "turf") return std::make_unique<TurfMode>();
  return nullptr;
}

BaseGameMode* add_mode_view(vz::Node* arena, const std::string& name) {
  if (!arena) return nullptr;
  std::unique_ptr<BaseGameMode> mode = create_game_mode(name);
  if (!mode) return nullptr;
  // Cleared before the mode enters the arena, so no rule can run while it is being added.
  mode->runs_rules = false;
  // The arena takes ownership; the returned pointer only refers to its child.
  BaseGameMode* view = arena->add_child(std::move(mode));
  view->setup_from_arena(arena);
  return view;
}

BaseGameMode* find_mode_view(vz::Node* arena) {
  if (!arena) return nullptr;
  // Returns the first mode among the direct children; deeper nodes are not searched.
  for (vz::Node* child : arena->get_children())
    if (auto* mode = dynamic_cast<BaseGameMode*>(child)) return mode;
  return nullptr;
}

}  // namespace game
