/*
 * Flies, bounces and detonates a bomb. At ready the launch speed is folded into
 * inherited_velocity, which from then on is the whole velocity: the physics step moves by it and
 * slows it, and bounces and repel fields change it. Contacts and the clock both lead to explode,
 * where exploded_ lets just the first call through. Level, radius, speed and direction must be set
 * before ready, which derives the looks, the blast area and the velocity from them.
 */
#include "scripts/projectiles/bomb.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/effects/explosion.h"
#include "scripts/projectiles/blast.h"
#include "scripts/ships/base_ship.h"

namespace game {

const std::array<glm::vec3, 4> Bomb::LEVEL_COLORS = {
    glm::vec3(0.8f, 0.4f, 0.1f), glm::vec3(1.0f, 0.6f, 0.1f), glm::vec3(1.0f, 0.2f, 0.1f), glm::vec3(1.0f, 0.1f, 0.3f)};

// Levels outside 1 to 4 are clamped; level 1 gives 1.0, level 3 gives 1.6 and level 4 gives 1.9.
float Bomb::explosion_size(int level) { return 1.0f + static_cast<float>(std::clamp(level, 1, 4) - 1) * 0.3f; }

bool Bomb::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "speed") return read_float(value, speed);
  if (name == "damage") return read_float(value, damage);
  if (name == "level") return read_int(value, level);
  if (name == "blast_radius") return read_float(value, blast_radius);
  if (name == "inherited_velocity") return read_vec3(value, inherited_velocity);
  return Projectile::_set_field(name, value);
}

void Bomb::_ready() {
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  collision_layer = PROJECTILE_LAYER;
  collision_mask = PROJECTILE_MASK;
  inherited_velocity += direction * speed;
  const glm::vec3 c = LEVEL_COLORS[std::clamp(level, 1, 4) - 1];
  if (auto* mesh = dynamic_cast<vz::MeshInstance*>(find_child("Mesh", false)))
    mesh->material = vz::Material::emissive(glm::vec4(c, 1.0f), c, 2.0f);
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) light->color = c;
  set_blast_radius(this, "BlastArea", blast_radius);
  _play("bomb_fire");
}

void Bomb::_physics_process(double delta) {
  if (exploded_) return;
  position += inherited_velocity * static_cast<float>(delta);
  lifetime += static_cast<float>(delta);
  // The drag is not scaled by delta: at 60 ticks a second about 74 % of the speed is left after
  // one second, and another tick rate changes the range.
  inherited_velocity *= DRAG_PER_TICK;
  if (lifetime >= MAX_LIFETIME) explode();
}

void Bomb::_on_body_entered(vz::Node* body) {
  if (exploded_) return;
  if (auto* ship = dynamic_cast<BaseShip*>(body)) {
    // Lets the bomb clear the ship that fired it; only contact is excused, not the blast.
    if (is_owner(*ship) && lifetime < OWNER_IMMUNITY) return;
    explode();
    return;
  }
  if (!is_obstacle(body)) return;
  if (bounce_count < MAX_BOUNCES)
    _bounce_off(body);
  else
    explode();
}

void Bomb::_bounce_off(vz::Node* body) {
  bounce_count += 1;
  auto* b3 = dynamic_cast<vz::Node3D*>(body);
  glm::vec3 to_body = b3 ? b3->get_global_position() - get_global_position() : glm::vec3(0.0f);
  // A bomb at the body's very centre keeps its heading.
  if (glm::length(to_body) > 1e-6f) {
    // Mirrors the velocity along the line between the two centres: (100, 0, 0) head-on with n =
    // (1, 0, 0) becomes (-100, 0, 0), and BOUNCE_KEEP then leaves -80.
    const glm::vec3 n = glm::normalize(to_body);
    inherited_velocity -= 2.0f * n * glm::dot(inherited_velocity, n);
  }
  inherited_velocity *= BOUNCE_KEEP;
  _play("bomb_bounce");
}

void Bomb::repel(const glm::vec3& source, float force) {
  glm::vec3 away = get_global_position() - source;
  // Normalizing a zero vector would give NaN, and a non-finite force would spoil the velocity for
  // good.
  if (glm::length(away) < 1e-6f || !std::isfinite(force)) return;
  inherited_velocity += glm::normalize(away) * force * 0.5f;
}

void Bomb::explode() {
  if (exploded_) return;
  exploded_ = true;
  _meet_nothing();
  const glm::vec3 centre = get_global_position();
  const int lvl = level;
  const float radius = blast_radius;
  const int attacker = owner_id;
  // No owner or team is left out here. Ships are found by collider but measured by centre, so dist
  // can exceed radius for a ship at the edge.
  for (auto& ref : ships_in_blast(this, "BlastArea", radius)) {
    BaseShip* ship = ref.get();
    if (!ship) continue;
    const float dist = glm::length(ship->get_global_position() - centre);
    ship->take_damage(EnergySystem::calculate_bomb_damage(lvl, dist, radius), attacker);
  }
  Explosion::spawn(get_parent(), position, explosion_size(level));
  play_sfx_at(this, "bomb_explode", centre);
  queue_free();
}

}  // namespace game
