#pragma once
// A black hole: pulls the ships in its gravity radius toward its centre with
// an inverse-square force and, one second after a ship crosses its event
// horizon, gambles with it: most often the ship is thrown near the arena's
// centre, sometimes it is destroyed, and with luck it earns a treasure or
// thirty seconds of invulnerability. Every peer rolls its own gambles.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"

namespace vz {
class Area;
class Tween;
}

namespace game {

class BaseShip;

class BlackHole : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/cosmic/black_hole";
  static constexpr double GAMBLE_DELAY = 1.0;
  static constexpr double TELEPORT_GRACE = 2.0;
  static constexpr double LEGENDARY_TIME = 30.0;

  struct Odds {
    const char* outcome;
    int weight;
  };
  static const std::array<Odds, 5> GAMBLE_ODDS;
  static const std::array<const char*, 4> PUBLIC_DESTINATIONS;

  explicit BlackHole(std::string name = "BlackHole") : vz::Node3D(std::move(name)) {}

  float gravity_strength = 500.0f;
  float event_horizon_radius = 20.0f;
  float gravity_radius = 150.0f;

  vz::Signal<BaseShip*> ship_entered_event_horizon;
  vz::Signal<BaseShip*, std::string, std::string> gamble_result;  // ship, outcome, destination

  // The outcome of a roll in 0..99.
  static const char* outcome_for_roll(int roll);
  // The pull at a distance (at least 1): gravity_strength / d^2 x 1000.
  float pull_at(float distance) const;
  // Rolls and applies the gamble for one ship.
  void gamble(BaseShip* ship);
  // Applies one outcome; the destination it reports.
  std::string apply_outcome(BaseShip* ship, const std::string& outcome);

  std::vector<BaseShip*> get_ships_in_gravity_well() const;
  bool is_waiting_for_gamble(const BaseShip* ship) const;

  // Builds the look and the two areas: the black hole's own scene.
  static std::unique_ptr<BlackHole> build_scene();

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  struct Entry {
    vz::NodeRef<BaseShip> ship;
    double time = 0.0;
    glm::vec3 scale{1.0f};  // the model's scale before the stretch
    std::weak_ptr<vz::Tween> stretch;
  };
  void _on_horizon_entered(vz::Node* body);
  void _teleport(BaseShip* ship);
  std::string _clan_destination() const;
  double _now() const;

  bool entered_ = false;
  std::vector<vz::NodeRef<BaseShip>> well_;
  std::vector<Entry> horizon_;
};

}  // namespace game
