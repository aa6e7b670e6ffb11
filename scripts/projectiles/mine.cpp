/*
 * Runs a laid charge through arming, triggering, and blast or expiry. The frame step counts
 * lifetime to arm it and later to start the fade, a timer drives the pulse, and the trigger area
 * reports ships. An enemy's entry lights the fuse, whose tween calls explode; a repel calls it
 * directly. The flags is_armed, is_triggered and exploded_ keep these stages in order, so neither
 * a second fuse nor a second blast can start.
 */
#include "scripts/projectiles/mine.h"

#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/effects/explosion.h"
#include "scripts/projectiles/blast.h"
#include "scripts/ships/base_ship.h"

namespace game {

bool Mine::_set_field(const std::string& name, const vz::Variant& value) {
  if (name == "damage") return read_float(value, damage);
  if (name == "blast_radius") return read_float(value, blast_radius);
  if (name == "trigger_radius") return read_float(value, trigger_radius);
  if (name == "duration") return read_float(value, duration);
  if (name == "team") return read_int(value, team);
  return Projectile::_set_field(name, value);
}

void Mine::_ready() {
  if (auto* trigger = dynamic_cast<vz::Area*>(find_child("TriggerArea", false)))
    trigger->body_entered.connect(this, [this](vz::Node* b) { _on_trigger_entered(b); });
  // The helper resizes whichever sub-area is named, so it serves the trigger sphere too.
  set_blast_radius(this, "TriggerArea", trigger_radius);
  set_blast_radius(this, "BlastArea", blast_radius);
  if (auto* pulse = dynamic_cast<vz::Timer*>(find_child("PulseTimer", false))) {
    pulse->one_shot = false;
    pulse->timeout.connect(this, [this] { _on_pulse(); });
    pulse->start(PULSE_SLOW);
  }
  _play("mine_deploy");
}

void Mine::_process(double delta) {
  if (exploded_) return;
  lifetime += static_cast<float>(delta);
  if (!is_armed && lifetime >= ARM_DELAY) _arm();
  if (!expiring_ && lifetime >= duration) _expire();
}

void Mine::_arm() {
  is_armed = true;
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) {
    light->color = {1.0f, 0.0f, 0.0f};
    light->energy = 2.0f;
  }
}

void Mine::_expire() {
  expiring_ = true;
  auto* mesh = dynamic_cast<vz::MeshInstance*>(find_child("Mesh", false));
  if (!mesh) {
    queue_free();
    return;
  }
  // The mine fades a copy of its own, so that others sharing the material stay opaque.
  auto mat = mesh->material ? std::make_shared<vz::Material>(*mesh->material) : vz::Material::make(glm::vec4(1.0f));
  mat->transparent = true;
  mesh->material = mat;
  // Still armed while it fades: it can be set off until it is gone.
  auto tw = create_tween();
  tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; }, 0.0f,
                            1.0);
  tw->tween_callback([this] {
    // A blast during the fade has already queued the removal.
    if (!exploded_) queue_free();
  });
}

void Mine::_on_pulse() {
  if (!is_armed || is_triggered || exploded_) return;
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) {
    auto tw = create_tween();
    // Up and down take 0.2 s together, which fits within the fast period of 0.3 s.
    tw->tween_field(&light->energy, 4.0f, 0.1);
    tw->tween_field(&light->energy, 2.0f, 0.1);
  }
  bool enemy_near = false;
  if (auto* trigger = dynamic_cast<vz::Area*>(find_child("TriggerArea", false)))
    for (vz::CollisionObject* o : trigger->get_overlapping_bodies())
      if (auto* ship = dynamic_cast<BaseShip*>(o); ship && ship->is_alive && ship->team != team) enemy_near = true;
  // Each pulse picks the gap to the next, so a change in who is near shows from the following
  // beat.
  if (auto* pulse = dynamic_cast<vz::Timer*>(find_child("PulseTimer", false)))
    pulse->start(enemy_near ? PULSE_FAST : PULSE_SLOW);
}

void Mine::_on_trigger_entered(vz::Node* body) {
  if (!is_armed || is_triggered || exploded_) return;
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || ship->team == team || ship->is_cloaked) return;
  _light_fuse();
}

void Mine::_light_fuse() {
  is_triggered = true;
  // The fuse has a tween apart from the flashes, so it burns even without a light node.
  auto fuse = create_tween();
  fuse->tween_interval(FUSE_TIME);
  fuse->tween_callback([this] { explode(); });
  _play("mine_trigger");
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("Light", false))) {
    auto tw = create_tween();
    // Three flashes of 0.1 s fill the 0.3 s fuse; a change to FUSE_TIME needs a change here to
    // stay in step.
    for (int i = 0; i < 3; ++i) {
      tw->tween_field(&light->energy, 6.0f, 0.05);
      tw->tween_field(&light->energy, 2.0f, 0.05);
    }
  }
}

// Goes off at once, armed or not, without the fuse.
void Mine::repel(const glm::vec3& /*source*/, float /*force*/) { explode(); }

void Mine::explode() {
  if (exploded_) return;
  exploded_ = true;
  _meet_nothing();
  const glm::vec3 centre = get_global_position();
  const int attacker = owner_id;
  // Team counts for the pulse and the trigger but not here: the owner and friends in range are hit
  // too.
  for (auto& ref : ships_in_blast(this, "BlastArea", blast_radius)) {
    BaseShip* ship = ref.get();
    if (!ship) continue;
    ship->take_damage(EnergySystem::calculate_mine_damage(glm::length(ship->get_global_position() - centre)), attacker);
  }
  Explosion::spawn(get_parent(), position, 1.5f);
  play_sfx_at(this, "mine_explode", centre);
  queue_free();
}

}  // namespace game
