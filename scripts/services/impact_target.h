#pragma once
// What a ship's collision may do to a body it hits (an asteroid): damage it,
// or destroy one that takes no damage. A body without this is left alone.
namespace game {

class ImpactTarget {
 public:
  virtual ~ImpactTarget() = default;
  virtual bool can_take_damage() const { return true; }
  virtual void take_damage(float amount, int source_id = 0) {
    (void)amount;
    (void)source_id;
  }
  virtual void destroy() {}
};

}  // namespace game
