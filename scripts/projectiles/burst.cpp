/*
 * Fires a ring of bullets once and then removes itself. Each bullet is made from the bullet scene,
 * given its place, heading, speed and owner, and added to the burst's own parent, so it outlives
 * the burst. The settings must be in place before ready, which reads them a single time.
 */
#include "scripts/projectiles/burst.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/projectile.h"

namespace game {

bool Burst::set_property(const std::string& name, const vz::Variant& value) {
  if (name == "bullet_count") return read_int(value, bullet_count);
  if (name == "bullet_speed") return read_float(value, bullet_speed);
  if (name == "bullet_damage") return read_float(value, bullet_damage);
  if (name == "owner_id") return read_int(value, owner_id);
  if (name == "owner_team") return read_int(value, owner_team);
  if (name == "direction") return read_vec3(value, direction);
  return false;
}

void Burst::_enter_tree() { add_to_group("projectiles"); }

void Burst::_ready() {
  if (fired_) return;
  fired_ = true;
  vz::Node* parent = get_parent();
  vz::SceneTree* tree = get_tree();
  // A ring of a few thousand is already far past any weapon's use.
  const int count = std::clamp(bullet_count, 0, 4096);
  if (parent && tree && tree->scenes().has(Bullet::SCENE)) {
    for (int i = 0; i < count; ++i) {
      auto node = tree->scenes().instantiate(Bullet::SCENE);
      auto* bullet = dynamic_cast<Bullet*>(node.get());
      if (!bullet) break;
      // With 24 bullets the step is 15 degrees, and i = 6 gives r = (0, 0, 1), bar rounding. A
      // count of 0 never enters the loop, so nothing is divided by zero.
      const float a = static_cast<float>(i) * 6.283185307179586f / static_cast<float>(count);
      const glm::vec3 r(std::cos(a), 0.0f, std::sin(a));
      // The fields go in before add_child, as the bullet reads its direction and level when it
      // becomes ready.
      bullet->position = position + r * RING_OFFSET;
      bullet->direction = r;
      bullet->speed = bullet_speed;
      bullet->owner_id = owner_id;
      bullet->owner_team = owner_team;
      bullet->level = BULLET_LEVEL;
      bullet->set_name(get_name() + "_" + std::to_string(i));
      parent->add_child(std::move(node));
    }
  }
  play_sfx_at(this, "burst_fire", get_global_position());
  queue_free();
}

}  // namespace game
