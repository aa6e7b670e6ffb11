/*
 * Builds the props of a training flight: a ring to fly through, a box to shoot and a box to
 * collect. The constructor picks the collision mask, group, mesh and trigger shape by kind, and
 * _ready connects the matching contact signal. The first valid contact leads to _meet, which emits
 * reached once and removes the prop.
 */
#include "scripts/game_modes/training_prop.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

constexpr uint32_t SHIPS_LAYER = 1;
constexpr uint32_t PROJECTILES_LAYER = 2;

std::shared_ptr<vz::Material> glowing(glm::vec4 color, float energy) {
  return vz::Material::emissive(color, glm::vec3(color), energy);
}

}  // namespace

TrainingProp::TrainingProp(Kind kind, BaseShip* pilot)
    : vz::Area(kind == Kind::CHECKPOINT ? "Checkpoint" : kind == Kind::TARGET_DUMMY ? "TargetDummy" : "PrizeBox"),
      kind_(kind),
      pilot_(pilot) {
  // The prop sits on no layer itself and only senses others: projectiles for a dummy, ships for
  // the rest.
  collision_layer = 0;
  collision_mask = kind == Kind::TARGET_DUMMY ? PROJECTILES_LAYER : SHIPS_LAYER;
  add_to_group(kind == Kind::CHECKPOINT ? "checkpoints" : kind == Kind::TARGET_DUMMY ? "targets" : "tutorial_prizes");
  _build();
}

void TrainingProp::_build() {
  switch (kind_) {
    case Kind::CHECKPOINT: {
      auto mat = glowing({0.0f, 1.0f, 0.5f, 0.7f}, 2.0f);
      mat->transparent = true;
      mat->cull_disabled = true;
      auto ring = std::make_unique<vz::MeshInstance>("Ring", vz::Mesh::torus(RING_INNER, RING_OUTER), mat);
      ring->cast_shadow = false;
      add_child(std::move(ring));
      add_child(std::make_unique<vz::CollisionShape>("Trigger", vz::Shape::sphere(CHECKPOINT_RADIUS)));
      break;
    }
    case Kind::TARGET_DUMMY:
      add_child(std::make_unique<vz::MeshInstance>("Box", vz::Mesh::box(glm::vec3(DUMMY_SIZE)),
                                                   glowing({1.0f, 0.3f, 0.3f, 1.0f}, 1.0f)));
      add_child(std::make_unique<vz::CollisionShape>("Trigger", vz::Shape::box(glm::vec3(DUMMY_SIZE))));
      break;
    case Kind::PRIZE_BOX:
      add_child(std::make_unique<vz::MeshInstance>("Box", vz::Mesh::box(glm::vec3(PRIZE_BOX_SIZE)),
                                                   glowing({0.2f, 1.0f, 0.3f, 1.0f}, 2.0f)));
      add_child(std::make_unique<vz::CollisionShape>("Trigger", vz::Shape::box(glm::vec3(PRIZE_BOX_SIZE))));
      break;
  }
}

void TrainingProp::_ready() {
  if (kind_ == Kind::TARGET_DUMMY) {
    // Dummies react to areas in the projectile group, the other kinds to bodies, and then only to
    // the given pilot.
    area_entered.connect(this, [this](vz::Node* area) {
      if (area && area->is_in_group("projectiles")) _meet();
    });
  } else {
    body_entered.connect(this, [this](vz::Node* body) {
      // Testing body first keeps a null body from matching an empty pilot_.
      if (body && body == pilot_.get()) _meet();
    });
  }
}

void TrainingProp::_process(double delta) {
  if (kind_ == Kind::CHECKPOINT) return;
  // Found by the name given in _build; the ring has no such child and returned above.
  auto* box = dynamic_cast<vz::Node3D*>(find_child("Box", false));
  if (!box) return;
  const double turn = kind_ == Kind::TARGET_DUMMY ? DUMMY_TURN_TIME : PRIZE_BOX_TURN_TIME;
  // A full turn takes `turn` seconds, so a delta of a quarter of that adds 90 degrees. The
  // remainder keeps the angle from growing without bound.
  box->rotation.y = static_cast<float>(
      std::fmod(box->rotation.y + glm::two_pi<double>() / turn * delta, glm::two_pi<double>()));
}

void TrainingProp::_meet() {
  if (spent_) return;
  // Set before the signal, so a second contact, or a listener that causes one, cannot report the
  // prop twice.
  spent_ = true;
  collision_mask = 0;
  reached.emit();
  queue_free();
}

// A bare mesh with no trigger, so it marks a place without sensing anything; the caller owns it.
std::unique_ptr<vz::Node3D> make_target_marker() {
  auto marker = std::make_unique<vz::MeshInstance>("TargetMarker", vz::Mesh::sphere(TrainingProp::MARKER_RADIUS),
                                                   glowing({1.0f, 0.8f, 0.0f, 1.0f}, 3.0f));
  marker->cast_shadow = false;
  return marker;
}

}  // namespace game
