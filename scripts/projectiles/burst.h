#pragma once
// A one-shot ring of level-2 bullets in the horizontal plane around where
// it is placed; it removes itself at once.
#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "scripts/core/combat/property_target.h"

namespace game {

class Burst : public vz::Node3D, public PropertyTarget {
 public:
  static constexpr const char* SCENE = "scenes/projectiles/burst";
  static constexpr float RING_OFFSET = 3.0f;
  static constexpr int BULLET_LEVEL = 2;
  Burst() : vz::Node3D("Burst") {}

  int bullet_count = 24;
  float bullet_speed = 700.0f;
  float bullet_damage = 20.0f;  // unused: the bullets use their damage formula
  int owner_id = 0;
  int owner_team = 0;
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // the ring ignores it

  bool set_property(const std::string& name, const vz::Variant& value) override;

 protected:
  void _enter_tree() override;
  void _ready() override;

 private:
  bool fired_ = false;
};

}  // namespace game
