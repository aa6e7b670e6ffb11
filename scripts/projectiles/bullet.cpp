/*
 * Carries a shot from launch to a short fade-out. Ready takes its colours from the level and turns
 * it along its flight; the physics step then moves it and adds up the distance, which limits its
 * range and feeds the damage. A foreign ship, an obstacle, a rival shot or the end of the range
 * leads to _destroy, and spent_ makes later contacts do nothing during the fade. Direction is
 * taken to be of unit length throughout.
 */
#include "scripts/projectiles/bullet.h"

#include <algorithm>
#include <cmath>

#include "engine/core/tween.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/effects/bullet_hit.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/ships/base_ship.h"

namespace game {

const std::array<glm::vec3, 4> Bullet::LEVEL_COLORS = {
    glm::vec3(0.5f, 0.8f, 1.0f), glm::vec3(0.3f, 1.0f, 0.5f), glm::vec3(1.0f, 0.8f, 0.2f), glm::vec3(1.0f, 0.3f, 0.3f)};

glm::vec3 Bullet::level_color(int level) { return LEVEL_COLORS[std::clamp(level, 1, 4) - 1]; }

bool Bullet::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "speed") return read_float(value, speed);
  if (name == "damage") return read_float(value, damage);
  if (name == "level") return read_int(value, level);
  if (name == "owner_team") return read_int(value, owner_team);
  return Projectile::_set_field(name, value);
}

void Bullet::_ready() {
  collision_layer = PROJECTILE_LAYER;
  collision_mask = PROJECTILE_MASK;
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  area_entered.connect(this, [this](vz::Node* a) { _on_area_entered(a); });
  _face_direction();
  const glm::vec3 c = level_color(level);
  if (auto* mesh = dynamic_cast<vz::MeshInstance*>(find_child("Mesh", false))) {
    auto mat = vz::Material::emissive(glm::vec4(c, 1.0f), c, 3.0f);
    mat->transparent = true;
    mesh->material = mat;
  }
  if (auto* trail = dynamic_cast<vz::Particles3D*>(find_child("Trail", false))) {
    trail->color_ramp = {{0.0f, glm::vec4(c, 1.0f)}, {1.0f, glm::vec4(c, 0.0f)}};
    if (trail->material) {
      // Copied before recolouring, so that other trails sharing the loaded material keep their
      // colour.
      trail->material = std::make_shared<vz::Material>(*trail->material);
      trail->material->albedo_color = glm::vec4(c, trail->material->albedo_color.a);
      trail->material->emission = c;
    }
  }
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) light->color = c;
  _play("bullet_fire");
}

// The slug and its trail lie along local z: turn that onto the line of flight.
void Bullet::_face_direction() {
  // Yaw is 0 for direction (0, 0, -1) and -90 degrees for (1, 0, 0). The clamp below keeps a y
  // rounded just past 1 from making asin return NaN.
  rotation.y = std::atan2(-direction.x, -direction.z);
  rotation.x = std::asin(std::clamp(direction.y, -1.0f, 1.0f));
  rotation.z = 0.0f;
}

void Bullet::_physics_process(double delta) {
  const glm::vec3 step = direction * speed * static_cast<float>(delta);
  // Done before the spent_ check, so the shot glides on while it fades. At the default speed and
  // 60 ticks a second a step is about 13.3, so the range of 1000 lasts about 1.25 seconds.
  position += step;
  if (spent_) return;
  distance_traveled += glm::length(step);
  if (distance_traveled >= max_range) _destroy();
}

void Bullet::_on_body_entered(vz::Node* body) {
  if (spent_) return;
  if (auto* ship = dynamic_cast<BaseShip*>(body)) {
    // Friends are skipped only when the shot has a team.
    if (is_owner(*ship) || (owner_team > 0 && ship->team == owner_team)) return;
    const float amount = EnergySystem::calculate_bullet_damage(level, distance_traveled);
    ship->take_damage(amount, owner_id);
    _hit_effect();
    _destroy();
    return;
  }
  if (is_obstacle(body)) {
    _hit_effect();
    _destroy();
  }
}

void Bullet::_on_area_entered(vz::Node* area) {
  if (spent_) return;
  auto* other = dynamic_cast<Projectile*>(area);
  if (!other || !(dynamic_cast<Bullet*>(area) || dynamic_cast<Bomb*>(area))) return;
  // Shots of the same owner pass through one another. Only this bullet ends here; a rival bullet
  // ends itself in its own handler.
  if (other->owner_id == owner_id) return;
  _hit_effect();
  _destroy();
}

void Bullet::_hit_effect() {
  _play("bullet_hit");
  BulletHit::spawn(get_parent(), position, level_color(level));
}

void Bullet::_destroy() {
  if (spent_) return;
  spent_ = true;
  if (auto* trail = dynamic_cast<vz::Particles3D*>(find_child("Trail", false))) trail->emitting = false;
  _meet_nothing();
  auto tw = create_tween();
  if (auto* mesh = dynamic_cast<vz::MeshInstance*>(find_child("Mesh", false)); mesh && mesh->material) {
    auto mat = mesh->material;
    mat->transparent = true;
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, 0.1);
  } else {
    tw->tween_interval(0.1);
  }
  tw->tween_callback([this] { queue_free(); });
}

void Bullet::repel(const glm::vec3& source, float /*force*/) {
  glm::vec3 to_source = source - get_global_position();
  if (glm::length(to_source) < 1e-6f) return;  // at the centre: no line to turn about
  const glm::vec3 n = glm::normalize(to_source);
  // A half-turn about the line to the source: the part along n stays and the part across it flips,
  // so with n = (1, 0, 0) the direction (0.6, 0, 0.8) becomes (0.6, 0, -0.8).
  glm::vec3 d = 2.0f * n * glm::dot(direction, n) - direction;
  if (glm::length(d) > 1e-6f) direction = glm::normalize(d);
  _face_direction();
  // With no team the friend check is off, so the shot can now hurt its former side. The distance
  // travelled is kept, so range and damage go on from where they were.
  owner_id = 0;
  owner_team = 0;
}

}  // namespace game
