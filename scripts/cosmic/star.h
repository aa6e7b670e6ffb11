#pragma once
// A hazardous star: a glowing sphere with corona and light, a damage area
// twice its radius that burns ships by proximity every half second, and
// solar flares, announced by a three-second light pulse, that hurt every
// exposed ship in range by a share of its maximum energy unless a body lies
// between it and the star. A binary star has a companion circling it; a
// neutron star's light pulses.
#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"

namespace vz {
class Area;
class OmniLight;
class MeshInstance;
class Particles3D;
}  // namespace vz

namespace game {

class BaseShip;

class Star : public vz::Node3D {
 public:
  static constexpr const char* SCENE = "scenes/cosmic/star";
  // Ships, asteroids, and planets, stations, structures and walls.
  static constexpr uint32_t COVER_MASK = 37;
  static constexpr double WARNING_TIME = 3.0;
  static constexpr double FLARE_TIME = 2.0;
  static constexpr double BURN_INTERVAL = 0.5;

  enum class StarType { YELLOW_DWARF = 0, RED_GIANT = 1, BLUE_SUPERGIANT = 2, BINARY = 3, NEUTRON = 4 };
  struct Config {
    glm::vec3 color;
    float light_energy;
    float size_factor;
    float flare_factor;
  };
  static const std::array<Config, 5> STAR_CONFIG;

  explicit Star(std::string name = "Star") : vz::Node3D(std::move(name)) {}

  // Settings.
  StarType star_type = StarType::YELLOW_DWARF;
  float star_radius = 200.0f;
  float light_range = 2000.0f;
  bool flare_enabled = true;
  glm::vec2 flare_interval{30.0f, 60.0f};  // least and greatest seconds to the flare
  float flare_damage = 30.0f;              // percent of maximum energy, before the type factor

  double flare_timer = 0.0;
  double next_flare_time = 0.0;
  bool is_flare_warning = false;
  bool is_flare_active = false;
  vz::NodeRef<vz::Node3D> companion_star;

  const Config& config() const;
  float get_actual_radius() const { return star_radius * config().size_factor; }
  float get_flare_percent() const { return flare_damage * config().flare_factor; }
  // Ships inside the damage area now.
  std::vector<BaseShip*> get_ships_in_range() const;
  // Whether a body lies on the line from the centre to the ship.
  bool is_covered(const BaseShip* ship) const;
  float get_light_energy() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  struct Burn {
    vz::NodeRef<BaseShip> ship;
    bool in_range = false;
    double next_burn = 0.0;  // engine time of the next check
  };
  void _build();
  void _build_companion();
  void _start_cycle();
  void _flare();
  void _on_entered(vz::Node* body);
  void _on_exited(vz::Node* body);
  void _run_burns();
  void _burn(BaseShip* ship) const;
  void _animate_light(double delta);
  double _now() const;

  bool entered_ = false;
  std::vector<Burn> burns_;
  vz::NodeRef<vz::OmniLight> light_;
  vz::NodeRef<vz::Area> damage_area_;
  vz::NodeRef<vz::Particles3D> flare_particles_;
  // The light's animation: none, the warning pulses, or the flare's flash.
  enum class LightAnim { NONE, WARNING, FLASH } light_anim_ = LightAnim::NONE;
  double light_anim_time_ = 0.0;
  double flare_end_timer_ = -1.0;  // counts down the 2 s after a flare
  float companion_yaw_ = 0.0f;
};

}  // namespace game
