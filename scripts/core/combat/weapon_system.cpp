/*
 * Keeps the weapon figures in one read-only table and works out damage, cool-downs and projectiles
 * around it. The factories gather a shot's fields and pass them to instance(), which builds the
 * weapon's scene and sets the fields by name; the caller owns the result and still has to place it
 * in a tree. Cool-downs belong to each WeaponSystem object: start_cooldown() sets one,
 * update_cooldowns() runs it down, and can_fire() reads it. Energy costs are listed in the table
 * but not charged here.
 */
#include "scripts/core/combat/weapon_system.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/core/combat/repellable.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
int level_index(int level) { return std::clamp(level, 1, 4) - 1; }

// Vectors travel as objects with x, y and z, because set_property() takes a Variant.
vz::Variant vec(const glm::vec3& v) { return vz::Variant{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

// `weapon` must be a table key with a "projectile_scene" member, which "repel" and "rocket" lack;
// looking up a missing key in the const table is undefined. The answer of set_property() is
// ignored, so a scene may take just some of the fields. Null when the scene cannot be built.
std::unique_ptr<vz::Node> instance(const vz::SceneRegistry& scenes, const std::string& weapon,
                                   const glm::vec3& position, const vz::Variant& fields) {
  auto node = scenes.instantiate(WeaponSystem::WEAPONS()[weapon]["projectile_scene"].get<std::string>());
  if (!node) return nullptr;
  if (auto* n3 = dynamic_cast<vz::Node3D*>(node.get())) n3->position = position;
  if (auto* t = dynamic_cast<PropertyTarget*>(node.get()))
    for (auto& [k, v] : fields.items()) t->set_property(k, v);
  return node;
}
}  // namespace

// Built on the first call and shared from then on. A brace list of pairs that each start with a
// string becomes an object, a list of numbers an array. The per-level arrays need four entries,
// since level_index() yields 0 to 3.
const vz::Variant& WeaponSystem::WEAPONS() {
  static const vz::Variant table = [] {
    vz::Variant t = vz::Variant::object();
    t["bullet"] = {{"levels", 4},
                   {"base_speed", 800.0},
                   {"base_damage", {15, 25, 40, 60}},
                   {"energy_cost", {5, 8, 12, 18}},
                   {"fire_rate", 0.15},
                   {"range", 1000.0},
                   {"projectile_scene", "scenes/projectiles/bullet"}};
    t["bomb"] = {{"levels", 4},
                 {"base_speed", 400.0},
                 {"base_damage", {100, 175, 275, 400}},
                 {"blast_radius", {80, 100, 120, 150}},
                 {"energy_cost", {50, 75, 100, 150}},
                 {"fire_rate", 0.5},
                 {"projectile_scene", "scenes/projectiles/bomb"}};
    t["mine"] = {{"base_damage", 200},
                 {"blast_radius", 150},
                 {"energy_cost", 80},
                 {"duration", 60.0},
                 {"projectile_scene", "scenes/projectiles/mine"}};
    t["burst"] = {{"base_damage", 350},
                  {"num_projectiles", 8},
                  {"spread_angle", 360.0},
                  {"energy_cost", 120},
                  {"speed", 600.0},
                  {"projectile_scene", "scenes/projectiles/burst"}};
    t["thor"] = {{"base_damage", 300},
                 {"speed", 500.0},
                 {"energy_cost", 200},
                 {"penetrates_walls", true},
                 {"projectile_scene", "scenes/projectiles/thor"}};
    t["repel"] = {{"force", 1000.0}, {"radius", 200.0}, {"energy_cost", 60}, {"affects_projectiles", true}};
    t["rocket"] = {{"boost_speed", 200.0}, {"boost_duration", 2.0}, {"energy_cost", 40}};
    return t;
  }();
  return table;
}

// Level 3 at distance 250 gives 40 * 0.75 = 30. The factor stops at one half, reached at 500 of
// the 1000 range.
float WeaponSystem::get_bullet_damage(int level, float distance) {
  const auto& b = WEAPONS()["bullet"];
  float base = b["base_damage"][level_index(level)].get<float>();
  return base * std::clamp(1.0f - distance / b["range"].get<float>(), 0.5f, 1.0f);
}

// The radius grows with the level as well: level 2 at distance 25 gives 175 * (1 - 25 / 100) =
// 131.25.
float WeaponSystem::get_bomb_damage(int level, float distance_from_center) {
  const auto& b = WEAPONS()["bomb"];
  float base = b["base_damage"][level_index(level)].get<float>();
  float radius = b["blast_radius"][level_index(level)].get<float>();
  return base * std::clamp(1.0f - distance_from_center / radius, 0.0f, 1.0f);
}

// A weapon that has never been fired has no entry and counts as ready.
bool WeaponSystem::can_fire(const std::string& weapon_type) const {
  auto it = cooldowns.find(weapon_type);
  return it == cooldowns.end() || it->second <= 0.0f;
}

void WeaponSystem::start_cooldown(const std::string& weapon_type) {
  // Stands for weapons without a "fire_rate", such as "mine". The contains() tests below come
  // before the indexing because a missing key must not be looked up in a const object.
  float rate = 0.5f;
  const auto& w = WEAPONS();
  if (w.contains(weapon_type) && w[weapon_type].contains("fire_rate")) rate = w[weapon_type]["fire_rate"].get<float>();
  cooldowns[weapon_type] = rate;
}

void WeaponSystem::update_cooldowns(float delta) {
  // Names are gathered first and emitted after the walk, so a handler may start a cool-down or
  // change the map without disturbing the loop.
  std::vector<std::string> ready;
  for (auto& [weapon, left] : cooldowns) {
    // Finished entries stay in the map; skipping them makes weapon_ready fire once per cool-down.
    // For "bullet", 0.15 with steps of 0.1 goes to 0.05, then to -0.05 and is reported.
    if (left <= 0.0f) continue;
    left -= delta;
    if (left <= 0.0f) ready.push_back(weapon);
  }
  for (auto& w : ready) weapon_ready.emit(w);
}

// Multifire gives eight offsets mirrored around zero, with none straight ahead.
std::vector<float> WeaponSystem::get_multifire_spread() const {
  if (multifire_enabled) return {-0.4f, -0.3f, -0.2f, -0.1f, 0.1f, 0.2f, 0.3f, 0.4f};
  return {0.0f};
}

std::unique_ptr<vz::Node> WeaponSystem::create_bullet_projectile(const vz::SceneRegistry& scenes, int level,
                                                                 const glm::vec3& position,
                                                                 const glm::vec3& direction, int owner_id) {
  // Back to 1 to 4 after clamping, so the "level" field and the damage index below agree even for
  // a level out of range.
  int l = level_index(level) + 1;
  return instance(scenes, "bullet", position,
                  {{"direction", vec(direction)},
                   {"speed", 800.0},
                   {"damage", WEAPONS()["bullet"]["base_damage"][l - 1]},
                   {"owner_id", owner_id},
                   {"level", l}});
}

std::unique_ptr<vz::Node> WeaponSystem::create_bomb_projectile(const vz::SceneRegistry& scenes, int level,
                                                               const glm::vec3& position, const glm::vec3& direction,
                                                               const glm::vec3& velocity, int owner_id) {
  int l = level_index(level) + 1;
  const auto& b = WEAPONS()["bomb"];
  return instance(scenes, "bomb", position,
                  {{"direction", vec(direction)},
                   {"speed", 400.0},
                   {"inherited_velocity", vec(velocity)},
                   {"damage", b["base_damage"][l - 1]},
                   {"blast_radius", b["blast_radius"][l - 1]},
                   {"owner_id", owner_id},
                   {"level", l}});
}

std::unique_ptr<vz::Node> WeaponSystem::create_mine(const vz::SceneRegistry& scenes, const glm::vec3& position,
                                                    int owner_id, int team) {
  return instance(scenes, "mine", position,
                  {{"damage", 200}, {"blast_radius", 150}, {"owner_id", owner_id}, {"team", team}, {"duration", 60.0}});
}

std::vector<std::unique_ptr<vz::Node>> WeaponSystem::create_burst(const vz::SceneRegistry& scenes,
                                                                  const glm::vec3& position,
                                                                  const glm::vec3& /*direction*/, int owner_id) {
  std::vector<std::unique_ptr<vz::Node>> out;
  const auto& b = WEAPONS()["burst"];
  int n = b["num_projectiles"].get<int>();
  // Integer division shares the damage out: 350 / 8 gives 43 for each projectile.
  int damage = b["base_damage"].get<int>() / n;
  for (int i = 0; i < n; ++i) {
    // Even steps around a level circle, starting at +Z: with eight projectiles, i = 2 is a quarter
    // turn and points along +X. The direction argument is therefore not needed.
    float a = static_cast<float>(i) * 6.28318530717958647692f / static_cast<float>(n);
    glm::vec3 dir(std::sin(a), 0.0f, std::cos(a));
    auto p = instance(scenes, "burst", position,
                      {{"direction", vec(dir)}, {"speed", b["speed"]}, {"damage", damage}, {"owner_id", owner_id}});
    // All or nothing: the projectiles made so far are freed with the vector.
    if (!p) return {};
    out.push_back(std::move(p));
  }
  return out;
}

std::unique_ptr<vz::Node> WeaponSystem::create_thor(const vz::SceneRegistry& scenes, const glm::vec3& position,
                                                    const glm::vec3& direction, int owner_id) {
  return instance(scenes, "thor", position,
                  {{"direction", vec(direction)},
                   {"speed", 500.0},
                   {"damage", 300},
                   {"owner_id", owner_id},
                   {"penetrates_walls", true}});
}

void WeaponSystem::apply_repel(const glm::vec3& source_position, const std::vector<vz::Node*>& ships,
                               const std::vector<vz::Node*>& projectiles) {
  const float radius = 200.0f, force = 1000.0f;
  for (vz::Node* n : ships) {
    auto* ship = dynamic_cast<BaseShip*>(n);
    if (!ship || !ship->physics) continue;
    glm::vec3 d = ship->get_global_position() - source_position;
    float dist = glm::length(d);
    // The push fades in a straight line: at distance 50 it is 1000 * (1 - 50 / 200) = 750. The
    // test for dist > 0 avoids dividing by zero and leaves a ship exactly at the source unpushed.
    if (dist > 0.0f && dist < radius) ship->physics->apply_external_force(d / dist * (force * (1.0f - dist / radius)));
  }
  for (vz::Node* n : projectiles) {
    auto* p3 = dynamic_cast<vz::Node3D*>(n);
    // Null entries and nodes without a 3D position are passed over. Those within the radius get
    // the full force if they are Repellable, with no fading here; the others are queued for
    // removal.
    if (!p3 || glm::length(p3->get_global_position() - source_position) > radius) continue;
    if (auto* r = dynamic_cast<Repellable*>(n))
      r->repel(source_position, force);
    else
      n->queue_free();
  }
}

}  // namespace game
