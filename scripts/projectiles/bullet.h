#pragma once
// The primary gun's shot: flies straight, hurts the first foreign ship it
// touches with a damage that falls off with distance, stops on asteroids and
// environment, cancels against other pilots' bullets and bombs, and turns
// about a repel field.
#include <array>

#include "scripts/core/combat/repellable.h"
#include "scripts/projectiles/projectile.h"

namespace game {

class Bullet : public Projectile, public Repellable {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/bullet";
  static const std::array<glm::vec3, 4> LEVEL_COLORS;
  static glm::vec3 level_color(int level);

  Bullet() : Projectile("Bullet") {}

  float speed = 800.0f;
  float damage = 25.0f;  // unused: a hit uses the bullet damage formula
  float max_range = 1000.0f;
  float distance_traveled = 0.0f;

  void repel(const glm::vec3& source, float force) override;
  bool is_spent() const { return spent_; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;

 private:
  void _on_body_entered(vz::Node* body);
  void _on_area_entered(vz::Node* area);
  void _hit_effect();
  void _face_direction();
  void _destroy();
  bool spent_ = false;
};

}  // namespace game
