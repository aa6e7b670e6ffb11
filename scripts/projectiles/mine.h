#pragma once
// The laid charge: arms after a second, pulses faster while an enemy is
// near, blows up shortly after an uncloaked enemy comes within its trigger
// sphere, and fades away when its time is up.
#include "scripts/core/combat/repellable.h"
#include "scripts/projectiles/projectile.h"

namespace game {

class Mine : public Projectile, public Repellable {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/mine";
  static constexpr float ARM_DELAY = 1.0f;
  static constexpr float FUSE_TIME = 0.3f;
  static constexpr double PULSE_SLOW = 1.0;
  static constexpr double PULSE_FAST = 0.3;

  Mine() : Projectile("Mine") {}

  float damage = 200.0f;  // unused: a blast uses the mine damage formula
  float blast_radius = 150.0f;
  float trigger_radius = 50.0f;
  float duration = 60.0f;
  int team = 0;
  float lifetime = 0.0f;
  bool is_armed = false;
  bool is_triggered = false;

  void repel(const glm::vec3& source, float force) override;
  void explode();
  bool has_exploded() const { return exploded_; }
  bool is_expiring() const { return expiring_; }

 protected:
  void _ready() override;
  void _process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;
  bool _uses_direction() const override { return false; }

 private:
  void _arm();
  void _expire();
  void _on_pulse();
  void _on_trigger_entered(vz::Node* body);
  void _light_fuse();
  bool exploded_ = false;
  bool expiring_ = false;
};

}  // namespace game
