/*
 * Tracks ships through two trigger areas and acts on them in the physics step. Ships in the outer
 * area are kept in well_ and pulled toward the centre; a ship that enters the inner one gets an
 * entry in horizon_, has its model stretched, and is gambled with once GAMBLE_DELAY has passed.
 * The gamble draws an outcome by weight, applies it and reports the result by signal. The child
 * names given in build_scene are the ones looked up later, so they must stay in step.
 */
#include "scripts/cosmic/black_hole.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/clan_manager.h"
#include "scripts/main/log.h"
#include "scripts/ships/base_ship.h"

namespace game {

// The weights add up to 100 to match a roll in 0..99. Their order matters too, since
// outcome_for_roll adds them up from the front.
const std::array<BlackHole::Odds, 5> BlackHole::GAMBLE_ODDS = {{
    {"safe_warp", 40}, {"clan_warp", 25}, {"destroyed", 20}, {"treasure", 10}, {"legendary", 5},
}};

// The draw in apply_outcome uses indices 0 to 3, so a change in length must be made there as well.
const std::array<const char*, 4> BlackHole::PUBLIC_DESTINATIONS = {"public", "alpha", "beta", "gamma"};

namespace {

vz::Area* area_child(vz::Node* n, const char* name) { return n ? dynamic_cast<vz::Area*>(n->find_child(name, false)) : nullptr; }

void set_sphere_radius(vz::Area* area, float radius) {
  if (!area) return;
  for (vz::Node* c : area->get_children())
    if (auto* cs = dynamic_cast<vz::CollisionShape*>(c)) cs->shape = vz::Shape::sphere(radius);
}

}  // namespace

// The caller owns the returned node. Its areas hold placeholder spheres of radius 1 until
// _enter_tree applies the radii, so those can still be changed before the hole is added to a tree.
std::unique_ptr<BlackHole> BlackHole::build_scene() {
  auto hole = std::make_unique<BlackHole>();
  auto core = vz::Material::make({0.0f, 0.0f, 0.0f, 1.0f});
  core->unshaded = true;
  hole->add_child(std::make_unique<vz::MeshInstance>("EventHorizon", vz::Mesh::sphere(20.0f), core));
  auto disk_mesh = vz::Mesh::torus(26.0f, 70.0f);
  disk_mesh->rings = 48;
  auto disk_mat = vz::Material::emissive({0.6f, 0.25f, 0.8f, 0.6f}, {0.7f, 0.25f, 1.0f}, 0.9f);
  disk_mat->transparent = true;
  disk_mat->cull_disabled = true;
  auto disk = std::make_unique<vz::MeshInstance>("AccretionDisk", disk_mesh, disk_mat);
  disk->scale = {1.0f, 0.08f, 1.0f};
  disk->cast_shadow = false;
  hole->add_child(std::move(disk));
  auto halo_mat = vz::Material::emissive({0.3f, 0.1f, 0.5f, 0.15f}, {0.3f, 0.1f, 0.5f}, 1.0f);
  halo_mat->transparent = true;
  halo_mat->unshaded = true;
  auto halo = std::make_unique<vz::MeshInstance>("DistortionEffect", vz::Mesh::sphere(110.0f), halo_mat);
  halo->scale = {1.0f, 0.05f, 1.0f};
  halo->cast_shadow = false;
  hole->add_child(std::move(halo));
  hole->add_child(std::make_unique<vz::AudioPlayer3D>("AmbientAudio"));
  hole->add_child(std::make_unique<vz::AudioPlayer3D>("WarpAudio"));
  for (const char* name : {"GravityArea", "EventHorizonArea"}) {
    auto area = std::make_unique<vz::Area>(name);
    // The areas sit on no layer themselves and look only for bodies on the ship layer.
    area->collision_layer = 0;
    area->collision_mask = BaseShip::SHIP_LAYER;
    area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(1.0f)));
    hole->add_child(std::move(area));
  }
  return hole;
}

double BlackHole::_now() const { return get_tree() ? get_tree()->get_time() : 0.0; }

void BlackHole::_enter_tree() {
  // A second entry would connect the area signals again, and each crossing would then be handled
  // twice.
  if (entered_) return;
  entered_ = true;
  vz::Area* gravity = area_child(this, "GravityArea");
  vz::Area* horizon = area_child(this, "EventHorizonArea");
  // A missing area is logged but does not stop the setup: the other area still works.
  if (!gravity || !horizon) log_error(this, "BlackHole: required child missing: GravityArea or EventHorizonArea");
  set_sphere_radius(gravity, gravity_radius);
  set_sphere_radius(horizon, event_horizon_radius);
  if (gravity) {
    gravity->body_entered.connect(this, [this](vz::Node* b) {
      if (auto* ship = dynamic_cast<BaseShip*>(b)) well_.emplace_back(ship);
    });
    gravity->body_exited.connect(this, [this](vz::Node* b) {
      // Drops the leaving ship and, in the same pass, references to ships that no longer exist.
      std::erase_if(well_, [b](const vz::NodeRef<BaseShip>& r) { return !r || r.get() == b; });
    });
  }
  if (horizon) horizon->body_entered.connect(this, [this](vz::Node* b) { _on_horizon_entered(b); });
  if (auto* ambient = dynamic_cast<vz::AudioPlayer3D*>(find_child("AmbientAudio", false)); ambient && ambient->stream)
    ambient->play();
}

// The angle comes from the clock instead of being summed per frame, so it cannot drift: at 12.5 s
// the disk stands at a quarter turn. The remainder is taken in double precision before narrowing
// to float, which keeps the motion smooth at large times.
void BlackHole::_process(double /*delta*/) {
  // One full turn every 10 s.
  if (auto* disk = dynamic_cast<vz::Node3D*>(find_child("AccretionDisk", false)))
    disk->rotation.y = static_cast<float>(std::fmod(_now() / 10.0, 1.0) * glm::two_pi<double>());
}

// With the default strength the pull is about 22 at distance 150 and 1250 at distance 20. Below
// distance 1 it stays at 500000, which avoids a division by zero at the centre.
float BlackHole::pull_at(float distance) const {
  const float d = std::max(distance, 1.0f);
  return gravity_strength / (d * d) * 1000.0f;
}

void BlackHole::_physics_process(double delta) {
  const glm::vec3 centre = get_global_position();
  std::erase_if(well_, [](const vz::NodeRef<BaseShip>& r) { return !r; });
  // Walks a copy, so the loop stays valid even if well_ changes while ships are being pulled.
  for (const auto& ref : std::vector(well_)) {
    BaseShip* ship = ref.get();
    if (!ship || !ship->is_alive) continue;
    ship->apply_gravity(centre, pull_at(glm::distance(ship->get_global_position(), centre)), static_cast<float>(delta));
  }
  const double now = _now();
  // The index moves on only when an entry stays; after an erase the next entry has already slid
  // into its place.
  for (std::size_t i = 0; i < horizon_.size();) {
    BaseShip* ship = horizon_[i].ship.get();
    if (!ship) {
      horizon_.erase(horizon_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The tiny tolerance stops rounding in the clock from holding a gamble back one more step when
    // exactly a second has passed.
    if (now - horizon_[i].time + 1e-9 < GAMBLE_DELAY) {
      ++i;
      continue;
    }
    // The scale is copied out because the entry is erased before the gamble, so whatever the
    // gamble sets off finds the ship no longer waiting. The tween is killed before the scale is
    // restored, or it could write the stretched value again.
    const glm::vec3 model_scale = horizon_[i].scale;
    if (auto tw = horizon_[i].stretch.lock()) tw->kill();
    horizon_.erase(horizon_.begin() + static_cast<std::ptrdiff_t>(i));
    // The stretch ends with the gamble.
    if (vz::MeshInstance* m = ship->mesh.get()) m->scale = model_scale;
    gamble(ship);
  }
}

// Warping ships are ignored. A ship that enters again while waiting keeps its one entry, though
// the signal is sent for each entry.
void BlackHole::_on_horizon_entered(vz::Node* body) {
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || ship->is_warping()) return;
  ship_entered_event_horizon.emit(ship);
  auto it = std::find_if(horizon_.begin(), horizon_.end(), [ship](const Entry& e) { return e.ship.get() == ship; });
  if (it == horizon_.end()) {
    Entry e;
    e.ship.reset(ship);
    // Saved only with a new entry: on a repeat entry the model may already be stretched, and that
    // shape would be taken for its normal one.
    if (vz::MeshInstance* m = ship->mesh.get()) e.scale = m->scale;
    horizon_.push_back(e);
    it = horizon_.end() - 1;
  }
  it->time = _now();  // entering again restarts its second
  if (vz::MeshInstance* m = ship->mesh.get()) {
    // Two tweens must not drive the same scale, so the earlier one ends first.
    if (auto old = it->stretch.lock()) old->kill();
    auto tw = m->create_tween();
    tw->tween_field(&m->scale, glm::vec3(0.3f, 0.3f, 3.0f), 1.0);
    it->stretch = tw;
  }
  if (auto* warp = dynamic_cast<vz::AudioPlayer3D*>(find_child("WarpAudio", false)); warp && warp->stream) warp->play();
}

// Returns the first outcome whose running total exceeds the roll. The totals are 40, 65, 85, 95
// and 100, so 39 is safe_warp, 40 is clan_warp, 84 is destroyed, 85 is treasure and 95 is
// legendary. A roll of 100 or more falls back to the last outcome.
const char* BlackHole::outcome_for_roll(int roll) {
  int running = 0;
  for (const Odds& o : GAMBLE_ODDS) {
    running += o.weight;
    if (running > roll) return o.outcome;
  }
  return GAMBLE_ODDS.back().outcome;
}

void BlackHole::gamble(BaseShip* ship) {
  if (!ship || !get_tree()) return;
  const int roll = static_cast<int>(get_tree()->random().randi_range(0, 99));
  const std::string outcome = outcome_for_roll(roll);
  // The outcome may remove the ship, so a reference is taken first and checked afterwards; if the
  // ship is gone, no result is sent.
  auto ship_ref = ship->ref<BaseShip>();
  const std::string destination = apply_outcome(ship, outcome);
  if (!ship_ref) return;
  gamble_result.emit(ship, outcome, destination);
}

// The destination is a name handed back for the result signal. _teleport does not receive it, so
// the ship lands in the same area whichever name is drawn. A destroyed outcome has no destination
// and returns before the teleport.
std::string BlackHole::apply_outcome(BaseShip* ship, const std::string& outcome) {
  if (!ship) return "";
  if (outcome == "destroyed") {
    ship->die(0);  // refused while docked, in the undock grace or dead
    return "";
  }
  std::string destination;
  if (outcome == "clan_warp") {
    destination = _clan_destination();
  } else {
    // Without a tree the first entry, "public", is used.
    destination = PUBLIC_DESTINATIONS[static_cast<std::size_t>(get_tree() ? get_tree()->random().randi_range(0, 3) : 0)];
  }
  _teleport(ship);
  if (outcome == "treasure" && ship->is_local_player) {
    // Nothing is claimed from the account service: a client's own word
    // would be an experience bonus anyone could award themselves.
    log_info(this, "Black hole treasure found (kept locally, not reported)");
  } else if (outcome == "legendary") {
    // Granted after the two-second grace in _teleport, so the thirty-second grant is the last one
    // made.
    ship->grant_invulnerability(LEGENDARY_TIME);
    if (ship->energy) ship->energy->set_full();
  }
  return destination;
}

// The landing point lies in a square of 100 units each way around the world origin at height 0,
// not around the hole. Without a tree it is the origin itself.
void BlackHole::_teleport(BaseShip* ship) {
  vz::Random* random = get_tree() ? &get_tree()->random() : nullptr;
  auto r = [random] { return random ? static_cast<float>(random->randf_range(-100.0, 100.0)) : 0.0f; };
  // Separate statements fix the order of the draws, x before z; as arguments of one call their
  // order would be open.
  const float x = r();
  const float z = r();
  ship->set_global_position({x, 0.0f, z});
  ship->velocity = glm::vec3(0.0f);
  // The physics helper holds a velocity of its own, so both are cleared to keep the ship from
  // carrying its fall into the new place.
  if (ship->physics) ship->physics->velocity = glm::vec3(0.0f);
  ship->grant_invulnerability(TELEPORT_GRACE);
}

// Clan data is loosely typed, so the id may be text or an integer: 42 and "42" both give
// "clan_42". With no service, no clan or any other kind of id the answer is "public".
std::string BlackHole::_clan_destination() const {
  if (!get_tree()) return "public";
  auto* clans = dynamic_cast<ClanManager*>(get_tree()->get_root()->find_child(ClanManager::SERVICE_NAME, false));
  if (!clans || !clans->is_in_clan || !clans->current_clan.is_object()) return "public";
  auto it = clans->current_clan.find("id");
  if (it == clans->current_clan.end()) return "public";
  if (it->is_string()) return "clan_" + it->get<std::string>();
  if (it->is_number_integer()) return "clan_" + std::to_string(it->get<long long>());
  return "public";
}

// Skips references to ships that no longer exist, which can linger until the next physics step
// clears them.
std::vector<BaseShip*> BlackHole::get_ships_in_gravity_well() const {
  std::vector<BaseShip*> out;
  for (const auto& r : well_)
    if (BaseShip* s = r.get()) out.push_back(s);
  return out;
}

// True from crossing the horizon until the entry is erased just before the gamble.
bool BlackHole::is_waiting_for_gamble(const BaseShip* ship) const {
  return std::any_of(horizon_.begin(), horizon_.end(), [ship](const Entry& e) { return e.ship.get() == ship; });
}

}  // namespace game
