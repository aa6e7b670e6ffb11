#pragma once
// A station that parks up to four ships in fixed slots, heals the energy of
// the ships docked at it and lets them go when they undock. It builds its own
// model from primitive shapes on entering the tree.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "scripts/game/station_services.h"

namespace game {

class BaseShip;

class DockingStation : public vz::Node3D, public StationServices {
 public:
  static constexpr uint32_t SOLID_LAYER = 32;

  explicit DockingStation(std::string name = "DockingStation");
  ~DockingStation() override;

  std::string station_name = "Station Alpha";
  int team = 0;
  int max_docked_ships = 4;
  float repair_rate = 50.0f;

  struct Slot {
    glm::vec3 position{0.0f};  // offset from the station, along the world axes
    float rotation = 0.0f;     // yaw that turns a parked ship toward the centre
    bool occupied = false;
    vz::NodeRef<BaseShip> ship;
  };
  const std::vector<Slot>& get_docking_slots() const { return docking_slots_; }
  std::vector<BaseShip*> get_docked_ships() const;

  // The first free slot, or nullptr when every slot is taken.
  const Slot* get_available_dock() const;
  bool has_available_dock() const { return get_available_dock() != nullptr; }
  bool dock_ship(BaseShip* ship) override;
  void undock_ship(BaseShip* ship) override;
  // Where the next ship goes that finds every slot taken: beside the
  // station, each on its own spot of a widening spiral (spots OVERFLOW_SPACING
  // apart at least, reused after OVERFLOW_SPOTS), so that a crowd spawned at
  // once does not start inside itself.
  glm::vec3 take_overflow_position();
  static constexpr glm::vec3 OVERFLOW_OFFSET{0.0f, -20.0f, 50.0f};
  static constexpr float OVERFLOW_SPACING = 14.0f;
  static constexpr int OVERFLOW_SPOTS = 512;

  vz::Signal<BaseShip*> ship_docked;
  vz::Signal<BaseShip*> ship_undocked;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build_slots();
  void _build_model();
  void _free_departed();

  bool built_ = false;
  int overflow_placed_ = 0;
  std::vector<Slot> docking_slots_;
  std::vector<vz::NodeRef<BaseShip>> docked_ships_;
};

}  // namespace game
