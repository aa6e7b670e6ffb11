/*
 * Runs the flag as a small state machine: at base, carried or dropped. Bodies entering the area
 * decide who takes it or sends it home, while the frame step moves it with its carrier or counts
 * how long it has lain. The area is off while the flag is carried; when it comes back on, ships
 * already near are noted, so that their old overlap is not taken for a new touch. Each change of
 * state gives up or gains the carrier on both sides, the flag's reference and the carrier's own.
 */
#include "scripts/pickups/flag.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/particles3d.h"
#include "engine/render/omni_light.h"
#include "engine/render/mesh_instance.h"
#include "scripts/pickups/flag_carrier.h"
#include "scripts/projectiles/projectile.h"

namespace game {

namespace {

// Shared by the trigger shape and by the search for ships already inside, so both change together.
constexpr float COLLIDER_RADIUS = 2.0f;
constexpr float COLLIDER_HEIGHT = 5.0f;

// Casts across from the node to the carrier interface; a null node and a body without the
// interface both give null.
FlagCarrier* as_carrier(vz::Node* n) { return dynamic_cast<FlagCarrier*>(n); }

}  // namespace

glm::vec3 Flag::team_color(int team) {
  if (team == 1) return {0.3f, 0.5f, 1.0f};
  if (team == 2) return {1.0f, 0.3f, 0.3f};
  return glm::vec3(1.0f);
}

glm::vec3 Flag::team_glow(int team) {
  if (team == 1) return {0.2f, 0.4f, 1.0f};
  if (team == 2) return {1.0f, 0.2f, 0.2f};
  return glm::vec3(1.0f);
}

void Flag::_enter_tree() {
  // A flag moved to another parent enters the tree again. Without this guard it would build its
  // parts twice, answer each touch twice and take its present place for its base.
  if (entered_) return;
  entered_ = true;
  base_position = get_global_position();
  _build();
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
  body_exited.connect(this, [this](vz::Node* b) { _on_body_exited(b); });
}

void Flag::_build() {
  const glm::vec3 color = team_color(team);
  const glm::vec3 glow = team_glow(team);
  auto pole_mat = vz::Material::make({0.7f, 0.7f, 0.7f, 1.0f});
  pole_mat->metallic = 0.8f;
  auto pole = std::make_unique<vz::MeshInstance>("Pole", vz::Mesh::cylinder(0.1f, 0.1f, 4.0f), pole_mat);
  pole->position = {0.0f, 2.0f, 0.0f};
  add_child(std::move(pole));
  auto cloth_mat = vz::Material::emissive(glm::vec4(color, 1.0f), glow, 2.0f);
  cloth_mat->cull_disabled = true;
  auto cloth = std::make_unique<vz::MeshInstance>("Cloth", vz::Mesh::box({2.0f, 1.2f, 0.1f}), cloth_mat);
  cloth->position = {1.2f, 3.5f, 0.0f};
  cloth_.reset(add_child(std::move(cloth)));
  auto emblem = std::make_unique<vz::MeshInstance>("Emblem", vz::Mesh::sphere(0.3f),
                                                   vz::Material::emissive({1.0f, 1.0f, 1.0f, 1.0f}, glm::vec3(1.0f), 3.0f));
  emblem->position = {1.2f, 3.5f, 0.1f};
  add_child(std::move(emblem));
  auto base = std::make_unique<vz::MeshInstance>(
      "Base", vz::Mesh::cylinder(1.5f, 1.8f, 0.3f), vz::Material::emissive(glm::vec4(color * 0.5f, 1.0f), glow * 0.5f, 1.0f));
  base->position = {0.0f, 0.15f, 0.0f};
  add_child(std::move(base));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = glow;
  light->energy = 2.0f;
  light->range = 10.0f;
  light->position = {0.0f, 3.0f, 0.0f};
  add_child(std::move(light));
  auto p = std::make_unique<vz::Particles3D>("Particles");
  p->position = {0.0f, 2.0f, 0.0f};
  p->amount = 20;
  p->lifetime = 1.0;
  p->emission_sphere_radius = 1.0f;
  p->spread = 30.0f;
  p->initial_velocity_min = 2.0f;
  p->initial_velocity_max = 4.0f;
  p->scale_min = 0.2f;
  p->scale_max = 0.5f;
  p->color_ramp = {{0.0f, glm::vec4(glow, 1.0f)}, {1.0f, glm::vec4(glow, 1.0f)}};
  p->mesh = vz::Mesh::sphere(0.15f);
  auto pm = vz::Material::emissive(glm::vec4(glow, 1.0f), glow, 1.0f);
  pm->unshaded = true;
  p->material = pm;
  particles_.reset(add_child(std::move(p)));
  auto shape = std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::cylinder(COLLIDER_RADIUS, COLLIDER_HEIGHT));
  // Raised by half its height, so the trigger reaches from the pole's foot up to 5 units.
  shape->position = {0.0f, COLLIDER_HEIGHT / 2.0f, 0.0f};
  add_child(std::move(shape));
  _set_area(true);
  // Empties the list that switching the area on has just filled: for a newly built flag, ships
  // already standing there count as new entries.
  already_inside_.clear();
}

float Flag::get_cloth_sway() const { return cloth_ ? cloth_->rotation.z : 0.0f; }

void Flag::_process(double delta) {
  wave_clock += delta;
  vz::MeshInstance* cloth = cloth_.get();
  if (state == FlagState::CARRIED) {
    if (auto* c = carrier.get()) {
      // Remembered every frame, because once the carrier is freed its position can no longer be
      // asked for.
      last_carrier_position_ = c->get_global_position();
      set_global_position(last_carrier_position_ + glm::vec3(0.0f, 3.0f, 0.0f));
      if (cloth) cloth->rotation.z = static_cast<float>(std::sin(wave_clock * 5.0) * 0.3);
      return;
    }
    // The carrier is gone: it lets the flag fall where it was last seen.
    drop_flag();
    return;
  }
  if (state == FlagState::DROPPED) {
    drop_timer += delta;
    if (drop_timer >= return_time) {
      return_to_base();
      return;
    }
    // Blinks through the last five seconds, changing every quarter second: with a return time of
    // 15, from second 10 on. Taking the flag or returning it makes it visible again, whichever
    // phase the blink was in.
    if (drop_timer > return_time - 5.0) visible = static_cast<long long>(std::floor(wave_clock * 4.0)) % 2 == 0;
  }
  if (cloth) cloth->rotation.z = static_cast<float>(std::sin(wave_clock * 2.0) * 0.1);
}

void Flag::_set_area(bool on) {
  // With layer and mask both zero, a carried flag neither detects bodies nor is detected.
  collision_layer = on ? FLAG_LAYER : 0;
  collision_mask = on ? 1u : 0u;
  if (!on || !get_tree()) return;
  // Whatever is already inside was there before: only new entries count.
  already_inside_.clear();
  const glm::vec3 at = get_global_position();
  for (vz::Node* n : get_tree()->get_nodes_in_group("ships")) {
    auto* body = dynamic_cast<vz::Node3D*>(n);
    if (!body) continue;
    const glm::vec3 d = body->get_global_position() - at;
    // Measures from the ship's origin with 4 units to spare around the trigger. A ship 5 units to
    // the side and 8 above the foot is listed; one 7 units to the side is not.
    if (std::hypot(d.x, d.z) <= COLLIDER_RADIUS + 4.0f && d.y >= -4.0f && d.y <= COLLIDER_HEIGHT + 4.0f)
      already_inside_.emplace_back(n);
  }
}

void Flag::_on_body_exited(vz::Node* body) {
  // Once a listed body has left, its next entry counts. References to freed bodies are cleared out
  // on the way.
  std::erase_if(already_inside_, [body](const vz::NodeRef<vz::Node>& r) { return !r || r.get() == body; });
}

void Flag::_on_body_entered(vz::Node* body) {
  // Swallows one entry of a listed body and strikes it off. This keeps a ship that has just
  // dropped the flag from picking it up again on the spot.
  for (auto it = already_inside_.begin(); it != already_inside_.end(); ++it) {
    if (it->get() == body) {
      already_inside_.erase(it);
      return;
    }
  }
  FlagCarrier* c = as_carrier(body);
  if (!c) return;
  const int ship_team = c->get_carrier_team();
  // Entries while the flag is carried match neither branch and do nothing. At base, a ship of the
  // flag's own team scores only if it brings the enemy flag, and the capture is then left to the
  // carrier; this flag stays as it is.
  if (state == FlagState::AT_BASE) {
    if (ship_team != team) _take(body);
    else if (c->has_enemy_flag()) c->capture_flag();
  } else if (state == FlagState::DROPPED) {
    if (ship_team == team) return_to_base();
    else _take(body);
  }
}

void Flag::_take(vz::Node* body) {
  FlagCarrier* c = as_carrier(body);
  auto* node = dynamic_cast<vz::Node3D*>(body);
  // Every check comes before the first change, so a refused take leaves the flag and the ship
  // untouched.
  if (!c || !node || !c->can_carry_flag()) return;
  state = FlagState::CARRIED;
  carrier.reset(node);
  last_carrier_position_ = node->get_global_position();
  c->set_carrying_flag(this);
  drop_timer = 0.0;
  visible = true;
  _set_area(false);
  if (vz::Particles3D* p = particles_.get()) p->emitting = true;
  flag_taken.emit(body);
  _play("flag_taken");
}

void Flag::_forget_carrier() {
  if (auto* c = as_carrier(carrier.get()))
    if (c->get_carrying_flag() == this) c->set_carrying_flag(nullptr);
  carrier.reset();
}

void Flag::drop_flag() {
  if (state != FlagState::CARRIED) return;
  // Read before the carrier is forgotten below; a carrier that no longer exists is replaced by its
  // last known position.
  const glm::vec3 at = carrier ? carrier->get_global_position() : last_carrier_position_;
  state = FlagState::DROPPED;
  set_global_position(at);
  _forget_carrier();
  drop_timer = 0.0;
  _set_area(true);
  flag_dropped.emit(at);
  _play("flag_returned");
}

void Flag::return_to_base() {
  _forget_carrier();
  state = FlagState::AT_BASE;
  // The move comes before the area is switched on, since ships already inside are searched for
  // around the flag's current position.
  set_global_position(base_position);
  drop_timer = 0.0;
  visible = true;
  _set_area(true);
  if (vz::Node* parent = get_parent()) {
    BurstLook look;
    look.amount = 30;
    look.lifetime = 0.8;
    look.sphere_radius = 0.5f;
    look.spread = 180.0f;
    look.speed_min = 8.0f;
    look.speed_max = 15.0f;
    look.gravity = {0.0f, -5.0f, 0.0f};
    look.color = team_glow(team);
    look.particle_radius = 0.2f;
    look.remove_after = 1.5;
    // The burst hangs on the flag's parent, not on the flag, so it needs the position in the
    // parent's space.
    spawn_particle_burst(parent, to_local(parent, base_position), look, "FlagReturn");
  }
  flag_returned.emit();
  _play("flag_returned");
}

void Flag::capture() {
  _forget_carrier();
  if (vz::Node* parent = get_parent()) {
    BurstLook look;
    look.amount = 50;
    look.lifetime = 1.2;
    look.sphere_radius = 1.0f;
    look.spread = 60.0f;
    look.speed_min = 15.0f;
    look.speed_max = 25.0f;
    look.gravity = {0.0f, -3.0f, 0.0f};
    look.color = {1.0f, 0.84f, 0.0f};
    look.particle_radius = 0.25f;
    look.remove_after = 2.0;
    // Placed where the flag is at this moment, not at its base as in a return.
    spawn_particle_burst(parent, to_local(parent, get_global_position()), look, "FlagCapture");
  }
  flag_captured.emit();
  _play("flag_captured");
  auto tw = create_tween();
  tw->tween_interval(0.5);
  tw->tween_callback([this] { return_to_base(); });
}

void Flag::_play(const char* sfx) const { play_sfx_at(this, sfx, get_global_position()); }

std::vector<Flag*> Flag::spawn_flags(vz::Node* parent, const glm::vec3& team1_position, const glm::vec3& team2_position) {
  std::vector<Flag*> out;
  if (!parent) return out;
  for (int t : {1, 2}) {
    auto f = std::make_unique<Flag>(t == 1 ? "FlagTeam1" : "FlagTeam2");
    f->team = t;
    // Set before the flag is added, because entering the tree records the position as its base.
    // The parent owns the flags; the returned pointers only refer to them.
    f->position = t == 1 ? team1_position : team2_position;
    out.push_back(parent->add_child(std::move(f)));
  }
  return out;
}

}  // namespace game
