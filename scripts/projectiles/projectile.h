#pragma once
// What the trigger-area projectiles share: the fields the placer writes, the
// "projectiles" group, field setting by name for the weapon factories, and
// small helpers for sounds, effects and the bodies they meet.
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/variant.h"
#include "engine/physics/area.h"
#include "scripts/core/combat/property_target.h"

namespace game {

class BaseShip;

class Projectile : public vz::Area, public PropertyTarget {
 public:
  static constexpr uint32_t PROJECTILE_LAYER = 2;
  static constexpr uint32_t PROJECTILE_MASK = 7;  // ships, projectiles, asteroids

  glm::vec3 direction{0.0f, 0.0f, -1.0f};
  int owner_id = 0;  // 0: nobody
  int owner_team = 0;
  int level = 1;

  // Sets a field by name; false for a field this kind does not have.
  bool set_property(const std::string& name, const vz::Variant& value) override;
  // The ship of this projectile's owner (owner 0 owns nothing).
  bool is_owner(const BaseShip& ship) const;

 protected:
  explicit Projectile(std::string name);
  void _enter_tree() override;
  // Kinds add their own fields here; the base handles the shared ones.
  virtual bool _set_field(const std::string& name, const vz::Variant& value);
  // Mines and repel fields have no use for a direction.
  virtual bool _uses_direction() const { return true; }
  void _meet_nothing() {
    collision_layer = 0;
    collision_mask = 0;
  }
  void _play(const std::string& sfx) const;
};

// --- helpers shared by projectiles, effects and pickups ---------------------

bool read_vec3(const vz::Variant& v, glm::vec3& out);
bool read_float(const vz::Variant& v, float& out);
bool read_int(const vz::Variant& v, int& out);
// Plays a positional effect through the root "AudioManager", if any.
void play_sfx_at(const vz::Node* in_tree, const std::string& name, const glm::vec3& global_position);
// A body that stops bullets and rockets and bounces bombs: one itself in the
// group "asteroids" or "environment" (its parent's groups do not count).
bool is_obstacle(const vz::Node* body);
// A world position in the space of `parent` (its own when it is no 3D node).
glm::vec3 to_local(const vz::Node* parent, const glm::vec3& global_position);
// A self-freeing, one-shot particle burst added to `parent` at `local_position`.
struct BurstLook {
  int amount = 20;
  double lifetime = 0.5;
  float sphere_radius = 0.5f;
  float spread = 180.0f;
  float speed_min = 5.0f, speed_max = 10.0f;
  glm::vec3 gravity{0.0f};
  float scale_min = 0.2f, scale_max = 0.5f;
  glm::vec3 color{1.0f};
  float particle_radius = 0.0f;  // 0: a quad of quad_size
  float quad_size = 0.3f;
  double remove_after = 1.0;
};
vz::Node* spawn_particle_burst(vz::Node* parent, const glm::vec3& local_position, const BurstLook& look,
                               const std::string& name = "Burst");

}  // namespace game
