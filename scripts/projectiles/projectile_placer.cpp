/*
 * Turns a weapon word into a projectile in the arena: it checks the input, instantiates the scene,
 * writes the fields by name and adds the node last. That order matters because kinds use the
 * fields in _ready, where Repel copies its owner id and Rocket picks a target. A kind may refuse a
 * name it does not have, and the refusal is ignored here.
 */
#include "scripts/projectiles/projectile_placer.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/projectiles/player_lookup.h"
#include "scripts/projectiles/projectile.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

vz::Variant vec(const glm::vec3& v) { return vz::Variant{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

}  // namespace

BaseShip* find_owner_ship(const vz::Node* in_tree, int owner_id) {
  vz::SceneTree* tree = in_tree ? in_tree->get_tree() : nullptr;
  if (!tree || owner_id == 0) return nullptr;
  // The ship group is the fallback both when no lookup node exists and when the lookup has no ship
  // for this id.
  if (auto* players = dynamic_cast<PlayerLookup*>(tree->get_root()->find_child(PlayerLookup::NODE_NAME, false)))
    if (BaseShip* ship = players->get_player(owner_id)) return ship;
  for (vz::Node* n : tree->get_nodes_in_group("ships"))
    if (auto* ship = dynamic_cast<BaseShip*>(n); ship && ship->player_id == owner_id) return ship;
  return nullptr;
}

vz::Node* place_projectile(vz::Node* arena_root, const std::string& type, const glm::vec3& position,
                           const glm::vec3& direction, int owner_id) {
  static const char* const WORDS[] = {"bullet", "bomb", "mine", "burst", "thor", "repel", "rocket"};
  if (std::none_of(std::begin(WORDS), std::end(WORDS), [&](const char* w) { return type == w; })) return nullptr;
  vz::SceneTree* tree = arena_root ? arena_root->get_tree() : nullptr;
  if (!tree || !finite(position)) return nullptr;
  // These two kinds skip the direction check, so a zero direction still places them.
  const bool aimed = type != "mine" && type != "repel";
  glm::vec3 dir(0.0f, 0.0f, -1.0f);
  if (aimed) {
    if (!finite(direction) || glm::length(direction) < 1e-6f) return nullptr;
    dir = glm::normalize(direction);
  }
  auto node = tree->scenes().instantiate("scenes/projectiles/" + type);
  auto* p3 = dynamic_cast<vz::Node3D*>(node.get());
  if (!p3) return nullptr;
  // The caller gives a world position, while a child's position is relative to its parent.
  p3->position = to_local(arena_root, position);
  // Unique names keep sibling lookups cheap when hundreds fly.
  static unsigned long long serial = 0;
  node->set_name(node->get_name() + "_" + std::to_string(++serial));
  if (auto* t = dynamic_cast<PropertyTarget*>(node.get())) {
    if (aimed) t->set_property("direction", vec(dir));
    t->set_property("owner_id", owner_id);
    // The shot carries neither level nor team: the owner's ship holds them.
    if (BaseShip* ship = find_owner_ship(arena_root, owner_id)) {
      // The clamp bounds what the ship reports: level 6 is written as 4, level 0 as 1.
      if (type == "bullet") t->set_property("level", std::clamp(ship->bullet_level, 1, 4));
      if (type == "bomb") t->set_property("level", std::clamp(ship->bomb_level, 1, 4));
      // Mines take the team under a different field name.
      t->set_property(type == "mine" ? "team" : "owner_team", ship->team);
    }
  }
  return arena_root->add_child(std::move(node));
}

}  // namespace game
