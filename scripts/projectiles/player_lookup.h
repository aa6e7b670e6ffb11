#pragma once
// What projectiles ask of the root "GameManager": the ship of a player id,
// or null when there is none.
namespace game {

class BaseShip;

class PlayerLookup {
 public:
  static constexpr const char* NODE_NAME = "GameManager";
  virtual ~PlayerLookup() = default;
  virtual BaseShip* get_player(int player_id) const = 0;
};

}  // namespace game
