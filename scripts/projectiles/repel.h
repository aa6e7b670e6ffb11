#pragma once
// The expanding ring field: pushes every ship but its owner's away once and
// hands other pilots' projectiles their repel reaction, then fades out.
#include <vector>

#include "scripts/projectiles/projectile.h"

namespace game {

class Repel : public Projectile {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/repel";
  static constexpr uint32_t REPEL_LAYER = 16;
  static constexpr uint32_t REPEL_MASK = 3;  // ships, projectiles
  Repel();

  float max_radius = 150.0f;
  float expand_speed = 400.0f;
  float force = 800.0f;
  float ship_push_force = 500.0f;
  float current_radius = 10.0f;
  std::vector<vz::NodeRef<vz::Node>> affected_objects;

  bool is_finishing() const { return finishing_; }

 protected:
  void _ready() override;
  void _physics_process(double delta) override;
  bool _set_field(const std::string& name, const vz::Variant& value) override;
  bool _uses_direction() const override { return false; }

 private:
  void _build();
  bool _first_time(vz::Node* n);
  void _on_body_entered(vz::Node* body);
  void _on_area_entered(vz::Node* area);
  void _finish();
  bool finishing_ = false;
  bool built_ = false;
};

}  // namespace game
