/*
 * Runs two hazards from one list of nearby ships. The damage area's signals maintain burns_,
 * _run_burns uses it to hurt each ship every half second by distance, and _flare uses it to find
 * whom to hit. Flares follow a cycle driven by _process: _start_cycle picks a time, a warning
 * begins WARNING_TIME before it, _flare strikes, and the next cycle starts once FLARE_TIME has run
 * out. The light animation follows these stages but keeps its own clock.
 */
#include "scripts/cosmic/star.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/render/particles3d.h"
#include "engine/render/omni_light.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/ships/base_ship.h"

namespace game {

// Rows must follow the numeric order of StarType, because config() uses the type as an index. The
// last two columns multiply star_radius and flare_damage: with the defaults, the final row gives a
// radius of 20 and a flare of 90 percent.
const std::array<Star::Config, 5> Star::STAR_CONFIG = {{
    {{1.0f, 0.95f, 0.8f}, 1.0f, 1.0f, 1.0f},
    {{1.0f, 0.4f, 0.2f}, 0.8f, 3.0f, 0.5f},
    {{0.7f, 0.85f, 1.0f}, 2.0f, 2.0f, 2.0f},
    {{1.0f, 0.9f, 0.7f}, 1.5f, 0.8f, 1.5f},
    {{0.9f, 0.95f, 1.0f}, 5.0f, 0.1f, 3.0f},
}};

// An out-of-range type is clamped to the first or last row, so the lookup cannot leave the array.
const Star::Config& Star::config() const {
  const int i = std::clamp(static_cast<int>(star_type), 0, 4);
  return STAR_CONFIG[static_cast<std::size_t>(i)];
}

double Star::_now() const { return get_tree() ? get_tree()->get_time() : 0.0; }

// Building happens on the first entry only; entering again keeps the parts, the burn list and the
// running flare cycle. The interval is put in order before _start_cycle draws from it.
void Star::_enter_tree() {
  if (entered_) return;
  entered_ = true;
  // A reversed interval is read the right way round.
  if (flare_interval.x > flare_interval.y) std::swap(flare_interval.x, flare_interval.y);
  _build();
  if (star_type == StarType::BINARY) _build_companion();
  _start_cycle();
}

// Sizes all derive from the scaled radius r: corona 1.5 r, damage area 2 r. _burn computes the
// same 2 r for itself, so the two must change together.
void Star::_build() {
  const Config& c = config();
  const float r = get_actual_radius();
  auto body_mat = vz::Material::emissive(glm::vec4(c.color, 1.0f), c.color, c.light_energy * 3.0f);
  body_mat->unshaded = true;
  auto body = std::make_unique<vz::MeshInstance>("StarMesh", vz::Mesh::sphere(r), body_mat);
  body->cast_shadow = false;
  add_child(std::move(body));
  auto corona_mat = vz::Material::emissive(glm::vec4(c.color, 0.3f), c.color, c.light_energy);
  corona_mat->transparent = true;
  corona_mat->unshaded = true;
  auto corona = std::make_unique<vz::MeshInstance>("Corona", vz::Mesh::sphere(1.5f * r), corona_mat);
  corona->cast_shadow = false;
  add_child(std::move(corona));
  auto light = std::make_unique<vz::OmniLight>("OmniLight");
  light->color = c.color;
  light->energy = c.light_energy;
  light->range = light_range;
  light_.reset(add_child(std::move(light)));
  auto particles = std::make_unique<vz::Particles3D>("FlareParticles");
  // Stays idle until _flare calls restart.
  particles->emitting = false;
  particles->one_shot = true;
  particles->amount = 60;
  particles->lifetime = 2.0;
  particles->explosiveness = 0.8f;
  particles->emission_sphere_radius = r;
  particles->spread = 180.0f;
  particles->initial_velocity_min = r * 0.5f;
  particles->initial_velocity_max = r;
  particles->scale_min = r * 0.05f;
  particles->scale_max = r * 0.1f;
  particles->color_ramp = {{0.0f, glm::vec4(c.color, 1.0f)}, {1.0f, glm::vec4(c.color, 0.0f)}};
  auto pm = vz::Material::emissive(glm::vec4(c.color, 1.0f), c.color, 3.0f);
  pm->unshaded = true;
  pm->additive = true;
  particles->material = pm;
  flare_particles_.reset(add_child(std::move(particles)));
  auto area = std::make_unique<vz::Area>("DamageArea");
  area->collision_layer = 0;
  area->collision_mask = BaseShip::SHIP_LAYER;
  area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(2.0f * r)));
  vz::Area* a = add_child(std::move(area));
  a->body_entered.connect(this, [this](vz::Node* b) { _on_entered(b); });
  a->body_exited.connect(this, [this](vz::Node* b) { _on_exited(b); });
  damage_area_.reset(a);
}

// Uses star_radius without the size factor: the default 200 gives a radius of 120 at a distance of
// 600. The companion has no damage area, so it does not burn ships.
void Star::_build_companion() {
  const glm::vec3 color(0.9f, 0.7f, 0.5f);
  auto mat = vz::Material::emissive(glm::vec4(color, 1.0f), color, 2.0f);
  mat->unshaded = true;
  auto companion = std::make_unique<vz::MeshInstance>("CompanionStar", vz::Mesh::sphere(0.6f * star_radius), mat);
  companion->position = {3.0f * star_radius, 0.0f, 0.0f};
  auto light = std::make_unique<vz::OmniLight>("CompanionLight");
  light->color = color;
  light->energy = 0.7f;
  light->range = 0.7f * light_range;
  // Parented to the companion, so the light travels with it around the orbit.
  companion->add_child(std::move(light));
  companion_star.reset(add_child(std::move(companion)));
}

// Without a tree the shortest interval is used. Clearing both flags is what lets the next warning
// and flare happen.
void Star::_start_cycle() {
  flare_timer = 0.0;
  next_flare_time = get_tree() ? get_tree()->random().randf_range(flare_interval.x, flare_interval.y) : flare_interval.x;
  is_flare_warning = false;
  is_flare_active = false;
}

void Star::_process(double delta) {
  // Comes before the flare_enabled check, so turning flares off does not stop the proximity burn.
  _run_burns();
  if (!flare_enabled) return;
  flare_timer += delta;
  // A flare due at 40 seconds is announced at 37. If the interval is shorter than WARNING_TIME,
  // the warning starts on the first frame.
  if (!is_flare_warning && flare_timer >= next_flare_time - WARNING_TIME) {
    is_flare_warning = true;
    light_anim_ = LightAnim::WARNING;
    light_anim_time_ = 0.0;
  }
  if (!is_flare_active && flare_timer >= next_flare_time) _flare();
  // A negative value means no flare is ending. flare_timer stays past its mark during these two
  // seconds, and is_flare_active keeps _flare from firing again.
  if (flare_end_timer_ >= 0.0) {
    flare_end_timer_ -= delta;
    if (flare_end_timer_ < 0.0) _start_cycle();
  }
  if (vz::Node3D* c = companion_star.get()) {
    companion_yaw_ += 0.1f * static_cast<float>(delta);
    c->rotation.y = companion_yaw_;
    c->position = {std::cos(companion_yaw_) * 3.0f * star_radius, 0.0f, std::sin(companion_yaw_) * 3.0f * star_radius};
  }
  _animate_light(delta);
}

void Star::_flare() {
  is_flare_active = true;
  const float percent = get_flare_percent();
  if (vz::Particles3D* p = flare_particles_.get()) p->restart();
  // Works on a copied list, so damage that ends in a change to burns_ does not disturb the loop.
  for (BaseShip* ship : get_ships_in_range()) {
    if (!ship->is_alive || is_covered(ship)) continue;
    // A share of the ship's maximum, not of what it has left: a maximum of 200 and a flare of 30
    // percent cost 60.
    ship->take_damage(ship->energy ? ship->energy->get_effective_max() * percent / 100.0f : 0.0f, 0);
  }
  light_anim_ = LightAnim::FLASH;
  light_anim_time_ = 0.0;
  flare_end_timer_ = FLARE_TIME;
}

float Star::get_light_energy() const { return light_ ? light_->energy : 0.0f; }

void Star::_animate_light(double delta) {
  vz::OmniLight* light = light_.get();
  if (!light) return;
  const float e = config().light_energy;
  light_anim_time_ += delta;
  const double t = light_anim_time_;
  auto lerp = [](float a, float b, double f) { return a + (b - a) * static_cast<float>(std::clamp(f, 0.0, 1.0)); };
  // While a pulse or flash runs, the cases return early so that the neutron flicker below cannot
  // overwrite them; once finished, they restore the base energy and fall through to it.
  switch (light_anim_) {
    case LightAnim::WARNING: {
      if (t >= 3.0) {
        light_anim_ = LightAnim::NONE;
        light->energy = e;
        break;
      }
      // Three one-second pulses, each rising to double energy and back: with a base of 2, t = 0.25
      // gives 3.
      const double phase = std::fmod(t, 1.0);
      light->energy = phase < 0.5 ? lerp(e, 2.0f * e, phase / 0.5) : lerp(2.0f * e, e, (phase - 0.5) / 0.5);
      return;
    }
    case LightAnim::FLASH:
      if (t >= 1.2) {
        light_anim_ = LightAnim::NONE;
        light->energy = e;
        break;
      }
      light->energy = t < 0.2 ? lerp(e, 5.0f * e, t / 0.2) : lerp(5.0f * e, e, (t - 0.2) / 1.0);
      return;
    case LightAnim::NONE:
      break;
  }
  if (star_type == StarType::NEUTRON) {
    // The sine repeats about every 628 ms and moves the energy between 2.5 and 5.
    const double ms = _now() * 1000.0;
    const double p = (std::sin(ms / 100.0) + 1.0) / 2.0;
    light->energy = static_cast<float>(5.0 * (0.5 + 0.5 * p));
  }
}

// --- proximity burn ------------------------------------------------------------

void Star::_on_entered(vz::Node* body) {
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship) return;
  for (Burn& b : burns_) {
    if (b.ship.get() == ship) {
      b.in_range = true;  // its old cycle goes on
      return;
    }
  }
  Burn b;
  b.ship.reset(ship);
  b.in_range = true;
  // Due at once, so the _run_burns call below burns the ship without waiting for a frame.
  b.next_burn = _now();
  burns_.push_back(b);
  _run_burns();  // the first burn comes at the moment of entry
}

// Only marks the ship as outside. Its entry stays until the next check is due, so darting out and
// back in cannot bring an extra burn.
void Star::_on_exited(vz::Node* body) {
  for (Burn& b : burns_)
    if (b.ship.get() == body) b.in_range = false;
}

void Star::_run_burns() {
  const double now = _now();
  for (std::size_t i = 0; i < burns_.size();) {
    Burn& b = burns_[i];
    BaseShip* ship = b.ship.get();
    if (!ship) {
      burns_.erase(burns_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The small tolerance lets a check that is due now pass despite rounding in the sums of
    // doubles.
    if (now + 1e-9 < b.next_burn) {
      ++i;
      continue;
    }
    // Its check is due: a ship that left or died ends its cycle here.
    if (!b.in_range || !ship->is_alive) {
      burns_.erase(burns_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Set before _burn because b must not be used afterwards: if damage led to a change in burns_,
    // the reference could dangle. Counting from now also means a long frame gives one burn, not
    // several to catch up.
    b.next_burn = now + BURN_INTERVAL;
    _burn(ship);
    ++i;
  }
}

// Damage grows linearly from 0 at the danger radius to 5 percent of maximum energy at the centre:
// with a danger radius of 400, a distance of 200 costs 2.5 percent. A ship whose hull touches the
// area while its centre is still outside takes nothing.
void Star::_burn(BaseShip* ship) const {
  const float d = glm::distance(get_global_position(), ship->get_global_position());
  const float danger = get_actual_radius() * 2.0f;
  if (d >= danger || !ship->energy) return;
  const float percent = (1.0f - d / danger) * 5.0f;
  ship->take_damage(ship->energy->get_effective_max() * percent / 100.0f, 0);
}

std::vector<BaseShip*> Star::get_ships_in_range() const {
  std::vector<BaseShip*> out;
  for (const Burn& b : burns_)
    if (b.in_range)
      if (BaseShip* s = b.ship.get()) out.push_back(s);
  return out;
}

// Without a ship or a tree the answer is false, meaning exposed. The star adds no physics body of
// its own, so a ray from its centre is not stopped by the star itself.
bool Star::is_covered(const BaseShip* ship) const {
  if (!ship || !get_tree()) return false;
  vz::PhysicsWorld& world = get_tree()->extension<vz::PhysicsWorld>();
  world.sync();
  vz::QueryFilter filter;
  filter.mask = COVER_MASK;
  filter.bodies = true;
  filter.areas = false;
  // The ray ends at the ship's own position, so its own body has to be left out or it could count
  // as its own cover.
  filter.exclude.push_back(ship);
  return world.intersect_ray(get_global_position(), ship->get_global_position(), filter).has_value();
}

}  // namespace game
