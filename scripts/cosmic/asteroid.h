#pragma once
// A destructible rock: a solid sphere that tumbles slowly, loses health when
// rammed, flashes at each hit, and at the end of its health bursts into
// debris, may leave a random prize, plays a sound and vanishes. The body
// itself is in the group "asteroids", so a ship that touches it finds it.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/physics/static_body.h"
#include "scripts/services/impact_target.h"

namespace vz {
struct Material;
}

namespace game {

class Asteroid : public vz::StaticBody, public ImpactTarget {
 public:
  static constexpr const char* SCENE = "scenes/cosmic/asteroid";
  static constexpr uint32_t ASTEROID_LAYER = 4;
  static constexpr double PRIZE_CHANCE = 0.3;

  explicit Asteroid(std::string name = "Asteroid") : vz::StaticBody(std::move(name)) {}

  // Settings.
  float size = 15.0f;
  float health = 100.0f;
  glm::vec3 rotation_speed{0.05f, 0.1f, 0.03f};  // drawn anew on entering the scene
  bool drops_prizes = true;

  float current_health = 0.0f;
  bool is_destroyed() const { return destroyed_; }

  vz::Signal<glm::vec3> destroyed;  // world position

  // The source id is not used.
  void take_damage(float amount, int source_id = 0) override;

  static Asteroid* spawn_asteroid(vz::Node* parent, const glm::vec3& position, float asteroid_size = 15.0f);
  static std::vector<Asteroid*> spawn_asteroid_field(vz::Node* parent, const glm::vec3& centre, float radius, int count);

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build();
  void _flash();
  void _destroy();
  float _rand(float lo, float hi);

  bool entered_ = false;
  bool destroyed_ = false;
  std::shared_ptr<vz::Material> material_;
  float rest_emission_ = 0.0f;
  bool rest_emission_enabled_ = false;
};

}  // namespace game
