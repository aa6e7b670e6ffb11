#pragma once
// A floating pickup of one kind: bobs and spins where it was put, fades and
// blinks at the end of its life, and hands its kind and value to the ship
// that touches it; it goes only when the ship takes it.
#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/physics/area.h"

namespace vz {
class Random;
}

namespace game {

class BaseShip;

class Prize : public vz::Area {
 public:
  static constexpr const char* SCENE = "scenes/pickups/prize";
  static constexpr uint32_t PRIZE_LAYER = 8;

  enum class PrizeType {
    ENERGY, FULL_ENERGY, BULLET_UPGRADE, BOMB_UPGRADE, MINE, BURST, THOR, REPEL, ROCKET, BRICK, DECOY, PORTAL,
    CLOAK, STEALTH, XRADAR, ANTIWARP, SHIELD, SUPER, MULTIFIRE, BOUNCE, PROXIMITY, SHRAPNEL, RANDOM
  };
  static constexpr int KIND_COUNT = static_cast<int>(PrizeType::RANDOM);  // kinds with a record

  struct Config {
    const char* name;
    glm::vec3 color;
    glm::vec3 glow;
    int weight;
    int value;
  };
  // The record of every kind but RANDOM, in PrizeType order.
  static const std::array<Config, KIND_COUNT> PRIZE_CONFIGS;
  static int total_weight();

  Prize() : vz::Area("Prize") {}

  PrizeType prize_type = PrizeType::RANDOM;
  double lifetime = 30.0;  // 0 or less: never expires
  double bob_speed = 2.0;
  double bob_height = 0.3;
  double spin_speed = 90.0;  // degrees per second

  const Config* config = nullptr;
  double time_alive = 0.0;
  float start_y = 0.0f;

  vz::Signal<PrizeType, BaseShip*> collected;

  // A kind drawn by weight.
  static PrizeType draw_kind(vz::Random& random);
  static const char* get_prize_name(PrizeType type);
  // A new prize of `type` at `position` in the parent's space, added to it.
  static Prize* spawn_prize(vz::Node* parent, const glm::vec3& position, PrizeType type = PrizeType::RANDOM);
  // `count` random prizes on a circle of radius 3 around `position`.
  static std::vector<Prize*> spawn_prize_burst(vz::Node* parent, const glm::vec3& position, int count = 5);

  bool is_expiring() const { return expiring_; }
  float get_outer_alpha() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build();
  void _on_body_entered(vz::Node* body);
  void _collection_effect();
  void _expire();
  bool built_ = false;
  bool expiring_ = false;
  bool taken_ = false;
  bool entered_ = false;
};

}  // namespace game
