#pragma once
// The piercing bolt: flies through everything, hurts each ship it passes
// once (never its owner), and fades out at its range.
#include <vector>

#include "scripts/projectiles/projectile.h"

namespace game {

class Thor : public Projectile {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/thor";
  Thor() : Projectile("Thor") { collision_mask = 1; }

  float speed = 1200.0f;
  float damage = 500.0f;
  float max_range = 2000.0f;
  float width = 20.0f;
  float distance_traveled = 0.0f;
  std::vector<vz::NodeRef<BaseShip>> hit_ships;

  bool is_fading() const { return fading_; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;

 private:
  void _build();
  void _on_body_entered(vz::Node* body);
  void _fade_out();
  bool fading_ = false;
  bool built_ = false;
};

}  // namespace game
