#pragma once
// The figures of the seven weapons, per-weapon cool-downs, the multifire
// spread, damage by the table, factories of tuned projectiles and the area
// repel.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace vz {
class Node;
class SceneRegistry;
}  // namespace vz

namespace game {

class WeaponSystem {
 public:
  // The constant table, keyed by weapon word.
  static const vz::Variant& WEAPONS();

  std::map<std::string, float> cooldowns;
  bool multifire_enabled = false;
  vz::Signal<std::string> weapon_ready;

  static float get_bullet_damage(int level, float distance = 0.0f);
  static float get_bomb_damage(int level, float distance_from_center);
  bool can_fire(const std::string& weapon_type) const;
  void start_cooldown(const std::string& weapon_type);
  void update_cooldowns(float delta);
  std::vector<float> get_multifire_spread() const;

  // Each returns an unplaced instance of the weapon's projectile scene, or
  // nothing when the scene does not exist.
  static std::unique_ptr<vz::Node> create_bullet_projectile(const vz::SceneRegistry& scenes, int level,
                                                            const glm::vec3& position, const glm::vec3& direction,
                                                            int owner_id);
  static std::unique_ptr<vz::Node> create_bomb_projectile(const vz::SceneRegistry& scenes, int level,
                                                          const glm::vec3& position, const glm::vec3& direction,
                                                          const glm::vec3& velocity, int owner_id);
  static std::unique_ptr<vz::Node> create_mine(const vz::SceneRegistry& scenes, const glm::vec3& position,
                                               int owner_id, int team);
  static std::vector<std::unique_ptr<vz::Node>> create_burst(const vz::SceneRegistry& scenes,
                                                             const glm::vec3& position, const glm::vec3& direction,
                                                             int owner_id);
  static std::unique_ptr<vz::Node> create_thor(const vz::SceneRegistry& scenes, const glm::vec3& position,
                                               const glm::vec3& direction, int owner_id);

  // Pushes ships away from the source and deflects or removes projectiles.
  static void apply_repel(const glm::vec3& source_position, const std::vector<vz::Node*>& ships,
                          const std::vector<vz::Node*>& projectiles);
};

}  // namespace game
