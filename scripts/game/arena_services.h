#pragma once
// The optional operations of the play scene that ships and the game manager
// call. Callers find the arena by this interface and skip a step when there
// is none.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace vz {
class Node3D;
}

namespace game {

class BaseShip;

class ArenaServices {
 public:
  virtual ~ArenaServices() = default;
  // Takes the ship (leaves `ship` empty) and docks it at a station of the
  // team; false, with the ship left with the caller, when there is no station.
  virtual bool spawn_ship_docked(std::unique_ptr<BaseShip>& ship, int team) = 0;
  // Adds the ship to the arena's players and answers where it now lives.
  virtual BaseShip* add_player(std::unique_ptr<BaseShip> ship) = 0;
  virtual glm::vec3 get_spawn_point(int team) const = 0;
  virtual void set_local_player(BaseShip* ship) = 0;
  // Every docking station, nearest to `from` first (ties keep their order).
  virtual std::vector<vz::Node3D*> get_stations_nearest_first(const glm::vec3& from) const = 0;
};

}  // namespace game
