#pragma once
// A procedural planet: a solid sphere, a surface coloured by type or painted
// by the earth-like shader, an atmosphere shell with rim glow and clouds,
// optional rings and moons, a gravity area that pulls ships toward the
// centre and three nested atmosphere zones that tell a ship how deep it is.
// Every part the scene does not provide is built on entering the tree.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/variant.h"

namespace vz {
class Area;
class MeshInstance;
class SceneTree;
class StaticBody;
struct Material;
}  // namespace vz

namespace game {

class BaseShip;

class Planet : public vz::Node3D {
 public:
  enum class PlanetType { GAS_GIANT, ROCKY, ICE, LAVA, OCEAN, CRYSTAL, DESERT, FOREST };
  static constexpr uint32_t SOLID_LAYER = 32;

  explicit Planet(std::string name = "Planet");
  ~Planet() override;

  PlanetType planet_type = PlanetType::ROCKY;
  float planet_radius = 50.0f;
  float gravity_radius = 200.0f;
  float gravity_strength = 100.0f;
  bool has_rings = false;
  bool has_atmosphere = true;
  glm::vec4 atmosphere_color{0.5f, 0.7f, 1.0f, 0.3f};
  std::string planet_name = "Unknown Planet";
  int num_moons = 0;
  bool earth_like = false;
  float planet_seed = 0.0f;  // 0: chosen on entering the tree

  float get_radius() const { return planet_radius; }
  void set_radius(float r) { planet_radius = r; }

  std::vector<BaseShip*> get_ships_in_gravity() const;
  // The pull at distance `d` from the centre; 0 inside the solid sphere.
  float gravity_at(float d, bool thrusting) const;
  // Zone radius of a layer (0 outer, 1 middle, 2 inner).
  float zone_radius(int layer) const;

  // A randomised planet from the planet scene (a bare one without it).
  static std::unique_ptr<Planet> create_random(vz::SceneTree& tree, const glm::vec3& position,
                                               float size_multiplier = 1.0f);

  // The earth-like surface and the atmosphere looks, also used for scenery.
  struct EarthColors {
    glm::vec3 ocean, land, land2, ice;
    float ocean_threshold;
  };
  static EarthColors earth_colors(PlanetType type);
  static std::shared_ptr<vz::Material> make_earth_material(PlanetType type, float seed);
  static std::shared_ptr<vz::Material> make_glow_material(const glm::vec3& color);
  static std::shared_ptr<vz::Material> make_shell_material(const glm::vec3& color);
  static std::shared_ptr<vz::Material> make_cloud_material(float seed);

  struct Moon {
    vz::NodeRef<vz::MeshInstance> mesh;
    float distance = 0.0f, height = 0.0f, angle = 0.0f, period = 30.0f;
  };
  const std::vector<Moon>& get_moons() const { return moons_; }

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  void _build();
  void _build_surface();
  void _build_atmosphere();
  void _build_rings();
  void _build_gravity_area();
  void _build_zones();
  void _build_moons();
  vz::MeshInstance* _mesh_child(const char* name);
  void _on_gravity_body_entered(vz::Node* body);
  void _on_gravity_body_exited(vz::Node* body);

  bool built_ = false;
  std::vector<vz::NodeRef<BaseShip>> ships_in_gravity_;
  std::vector<Moon> moons_;
  vz::NodeRef<vz::MeshInstance> clouds_;
};

}  // namespace game
