#pragma once
// A world object that ramming ships damage: the ship calls it on contact
// with its impact speed times two (destructible asteroids).
namespace game {

class Damageable {
 public:
  virtual ~Damageable() = default;
  virtual void take_damage(float amount, int source_id = 0) = 0;
};

}  // namespace game
