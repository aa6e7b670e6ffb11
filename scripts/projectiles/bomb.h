#pragma once
// The slowing area weapon: bounces off asteroids up to three times and
// explodes on a ship, on its fourth obstacle or after ten seconds, hurting
// every ship in its blast sphere by level and distance.
#include <array>

#include "scripts/core/combat/repellable.h"
#include "scripts/projectiles/projectile.h"

namespace game {

class Bomb : public Projectile, public Repellable {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/bomb";
  static constexpr float MAX_LIFETIME = 10.0f;
  static constexpr int MAX_BOUNCES = 3;
  static constexpr float DRAG_PER_TICK = 0.995f;
  static constexpr float BOUNCE_KEEP = 0.8f;
  static constexpr float OWNER_IMMUNITY = 0.5f;
  static const std::array<glm::vec3, 4> LEVEL_COLORS;
  static float explosion_size(int level);

  Bomb() : Projectile("Bomb") {}

  float speed = 400.0f;
  float damage = 150.0f;  // unused: a blast uses the bomb damage formula
  float blast_radius = 100.0f;
  glm::vec3 inherited_velocity{0.0f};
  float lifetime = 0.0f;
  int bounce_count = 0;

  void repel(const glm::vec3& source, float force) override;
  void explode();
  bool has_exploded() const { return exploded_; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;

 private:
  void _on_body_entered(vz::Node* body);
  void _bounce_off(vz::Node* body);
  bool exploded_ = false;
};

}  // namespace game
