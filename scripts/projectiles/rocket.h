#pragma once
// The homing missile: locks on the nearest living ship in a cone ahead,
// turns toward it, and explodes on a ship, an obstacle or at its range.
#include "scripts/core/combat/repellable.h"
#include "scripts/projectiles/projectile.h"

namespace game {

class Rocket : public Projectile, public Repellable {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/rocket";
  static constexpr float OWNER_SAFE_DISTANCE = 50.0f;
  Rocket() : Projectile("Rocket") {}

  float speed = 500.0f;
  float turn_rate = 3.0f;
  float damage = 200.0f;
  float max_range = 1500.0f;
  float lock_range = 800.0f;
  float lock_angle = 45.0f;  // degrees
  float distance_traveled = 0.0f;
  vz::NodeRef<BaseShip> target;
  bool has_lock = false;

  void acquire_target();
  void repel(const glm::vec3& source, float force) override;
  void explode();
  bool has_exploded() const { return exploded_; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;

 private:
  void _build();
  void _face_direction();
  void _on_body_entered(vz::Node* body);
  bool exploded_ = false;
  bool built_ = false;
};

}  // namespace game
