// How a ship meets its surroundings: planets' atmosphere layers with their
// drag and heat, gravity, collisions with planets, asteroids and
// structures, the wear of flying too fast, the afterburner's upkeep, the
// engine trail, the sprite's tints and the engine sound.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/scene_tree.h"
#include "engine/render/particles3d.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/impact_target.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/engine_audio_2d.h"

namespace game {

namespace {

const glm::vec4 ATMOSPHERE_TRAIL{1.0f, 0.6f, 0.2f, 1.0f};

// Looked up by name under the root on each call. Gives null without a tree, without such a child
// or when the child is of another type, so callers test the result before playing.
SoundPlayer* sound_player(vz::SceneTree* tree) {
  if (!tree) return nullptr;
  return dynamic_cast<SoundPlayer*>(tree->get_root()->find_child(SoundPlayer::NODE_NAME, false));
}

// The collider or the nearest of its holders in `group` (a planet or an
// asteroid holds its static body as a child).
vz::Node* in_group(vz::Node* n, const char* group) {
  for (int depth = 0; n && depth < 3; ++depth, n = n->get_parent())
    if (n->is_in_group(group)) return n;
  return nullptr;
}

// A NaN compares false with both bounds and would pass through std::clamp, so readings are
// filtered here first.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// --- atmosphere layers ------------------------------------------------------

void BaseShip::enter_atmosphere(vz::Node3D* planet, int layer) {
  if (!planet) return;
  layer = std::clamp(layer, 0, 2);
  // A ship deep in one planet's air that touches another's outer zone stays
  // where it is deepest.
  if (current_planet.get() != planet && current_planet && layer <= current_atmosphere_layer) return;
  // Starts the depth afresh for a new planet, so the max below cannot carry over a depth left from
  // an earlier one.
  if (current_planet.get() != planet) current_atmosphere_layer = 0;
  current_planet = planet;
  // Reports for one planet may come in any order: 2 followed by 1 stays at 2.
  current_atmosphere_layer = std::max(current_atmosphere_layer, layer);
  if (layer >= 2) _set_atmosphere_effect(true);
}

void BaseShip::exit_atmosphere(vz::Node3D* planet, int layer) {
  // Leaving another planet's zone says nothing about this one.
  if (!planet || current_planet.get() != planet) return;
  layer = std::clamp(layer, 0, 2);
  if (layer == 0) {
    current_planet.reset();
    current_atmosphere_layer = 0;
    // Without a planet _atmosphere_step returns at once and would not cool the ship, so the heat
    // is cleared here.
    atmosphere_heat = 0.0f;
    _set_atmosphere_effect(false);
    return;
  }
  // The test keeps a late report from raising the depth: once layer 1 is left the value is 0, and
  // a later exit from 2 changes nothing.
  if (current_atmosphere_layer >= layer) current_atmosphere_layer = layer - 1;
}

// Takes the reported layer as it is, without the deepest-wins comparison of enter_atmosphere, and
// replaces whatever planet was held.
void BaseShip::_on_enter_atmosphere(vz::Node3D* planet, int layer) {
  current_planet = planet;
  current_atmosphere_layer = std::clamp(layer, 0, 2);
  if (layer >= 2) _set_atmosphere_effect(true);
  if (layer == 1)
    if (SoundPlayer* sp = sound_player(get_tree())) sp->play_sfx("atmosphere_entry", get_global_position());
}

void BaseShip::_on_exit_atmosphere(vz::Node3D* /*planet*/) {
  current_planet.reset();
  current_atmosphere_layer = 0;
  atmosphere_heat = 0.0f;
  _set_atmosphere_effect(false);
}

vz::Variant BaseShip::get_atmosphere_status() const {
  std::string name;
  if (vz::Node3D* p = current_planet.get()) {
    vz::Variant n = p->get_meta("planet_name", "");
    if (n.is_string()) name = n.get<std::string>();
  }
  // The stored depth counts only while there is a planet to go with it. Layer 0, the outer zone,
  // is reported as not being in the atmosphere.
  const int layer = current_planet ? current_atmosphere_layer : 0;
  return vz::Variant{{"in_atmosphere", layer > 0}, {"layer", layer}, {"heat", atmosphere_heat}, {"planet", name}};
}

void BaseShip::_set_atmosphere_effect(bool on) {
  vz::Particles3D* t = trail.get();
  // The unchanged-state test does more than save work: a second switch-on would store the orange
  // as the colour to return to.
  if (!t || !t->material || on == atmosphere_effect_on_) return;
  atmosphere_effect_on_ = on;
  // Our own copy: ships of one scene may share the trail's material.
  t->material = std::make_shared<vz::Material>(*t->material);
  // Saved before it is overwritten. The ramp is not saved: switching off gives a flat ramp of the
  // albedo colour, which matches the trails of ShipFactory::create_ship, where both are the
  // accent.
  if (on) trail_color_before_effect_ = t->material->albedo_color;
  const glm::vec4 c = on ? ATMOSPHERE_TRAIL : trail_color_before_effect_;
  t->material->albedo_color = c;
  t->color_ramp = {{0.0f, c}, {1.0f, c}};
}

// --- drag and heat ------------------------------------------------------------

void BaseShip::_atmosphere_step(float delta) {
  if (!current_planet) return;
  // The drag value also feeds the heating, so raising it makes a layer hotter as well as slower.
  if (current_atmosphere_layer == 1) apply_atmospheric_drag(0.5f, delta);
  if (current_atmosphere_layer >= 2) apply_atmospheric_drag(1.5f, delta);
}

void BaseShip::apply_atmospheric_drag(float drag, float delta) {
  // A negative delta would speed the ship up and a NaN would stay in the velocity, so both are
  // turned away first.
  if (!physics || !std::isfinite(drag) || !std::isfinite(delta) || delta < 0.0f) return;
  // A NaN would come out of the std::min below as 100, full heat.
  if (!std::isfinite(atmosphere_heat)) atmosphere_heat = 0.0f;
  physics->velocity *= (1.0f - drag * delta);
  const float speed = finite_or(glm::length(physics->velocity), 0.0f);
  if (current_atmosphere_layer >= 1 && speed > HEATING_THRESHOLD) {
    const float multiplier = current_atmosphere_layer == 1 ? 1.0f : 3.0f;
    // Heat grows with the square of the relative excess. At twice the threshold the excess is 1,
    // which gives 0.5 * 1 * 3 = 1.5 per second in layer 1 and 1.5 * 3 * 3 = 13.5 in layer 2; a
    // shield leaves a fifth of that.
    const float excess = (speed - HEATING_THRESHOLD) / HEATING_THRESHOLD;
    float rate = excess * excess * drag * delta * multiplier * 3.0f;
    if (has_shield) rate *= 0.2f;
    atmosphere_heat = std::min(100.0f, atmosphere_heat + rate);
    if (atmosphere_heat > 50.0f) {
      // At full heat this is 50 * 0.5 = 25 per second, or 7.5 with a shield.
      float damage = (atmosphere_heat - 50.0f) * delta * 0.5f;
      if (has_shield) damage *= 0.3f;
      take_damage(damage, 0);
    }
    SoundPlayer* sp = sound_player(get_tree());
    // Sounds once on passing 40 and is armed again when cooling gets below 20, so heat hovering
    // around 40 does not repeat it.
    if (atmosphere_heat > 40.0f && !heat_alarm_latched) {
      heat_alarm_latched = true;
      if (sp) sp->play_sfx_2d("low_energy", 1.5f);
    } else if (atmosphere_heat > 70.0f && std::fmod(atmosphere_heat, 10.0f) < 2.0f * rate) {
      // The window after a multiple of ten is two steps of heating wide, so a step that crosses
      // one lands inside it: at 0.225 per step, going from 79.9 to 80.125 leaves a remainder of
      // 0.125, below 0.45.
      if (sp) sp->play_sfx_2d("low_energy", 2.0f);
    }
  } else {
    atmosphere_heat = std::max(0.0f, atmosphere_heat - delta * 15.0f);
    if (atmosphere_heat < 20.0f) heat_alarm_latched = false;
  }
  const float t = std::clamp(atmosphere_heat / 100.0f, 0.0f, 1.0f);
  // Three linear pieces that meet at their ends, with green and blue at (0.8, 0.7) for 0.3 and
  // (0.4, 0.2) for 0.6. Heat 45 gives u = 0.5 and the tint (1, 0.6, 0.45). Moving one end means
  // moving its neighbour too.
  if (t < 0.3f) {
    const float u = t / 0.3f;
    heat_tint = {1.0f, 1.0f - 0.2f * u, 1.0f - 0.3f * u, 1.0f};
  } else if (t < 0.6f) {
    const float u = (t - 0.3f) / 0.3f;
    heat_tint = {1.0f, 0.8f - 0.4f * u, 0.7f - 0.5f * u, 1.0f};
  } else {
    const float u = (t - 0.6f) / 0.4f;
    heat_tint = {1.0f, 0.4f - 0.3f * u, 0.2f - 0.15f * u, 1.0f};
  }
  _apply_sprite_tint();
}

void BaseShip::_apply_sprite_tint() {
  auto* sprite = dynamic_cast<vz::MeshInstance*>(ship_sprite.get());
  if (!sprite || !sprite->material) return;
  // Heat and overspeed keep separate tints that are multiplied here, so either step can call this
  // without wiping out the other's colour.
  glm::vec4 c = heat_tint * overspeed_tint;
  c.a = is_cloaked ? 0.1f : 1.0f;
  // Avoids a new material on steps where nothing changed; the copy below keeps the colour off
  // other sprites that share the material.
  if (sprite->material->albedo_color == c) return;
  sprite->material = std::make_shared<vz::Material>(*sprite->material);
  sprite->material->albedo_color = c;
}

// --- gravity and collisions -----------------------------------------------------

void BaseShip::apply_gravity(const glm::vec3& source, float strength, float delta) {
  if (!physics || !std::isfinite(strength) || !std::isfinite(delta)) return;
  glm::vec3 to = source - get_global_position();
  float d = glm::length(to);
  // Written so that a NaN distance fails too. At the source itself there is no direction to pull
  // in.
  if (!(d > 1e-4f) || !std::isfinite(d)) return;
  // Only the direction comes from the distance, so any falloff must already be in strength.
  physics->apply_external_force(to / d * strength * delta);
}

void BaseShip::_environment_collisions() {
  if (_undock_grace_timer > 0.0f) return;
  const int n = get_slide_collision_count();
  // The reports are ours: copy the colliders before anything can change them.
  std::vector<vz::NodeRef<vz::CollisionObject>> hits;
  for (int i = 0; i < n; ++i) hits.push_back(get_slide_collision(i).collider);
  // Read once before the hits are worked through, so all of them are judged by the same speed.
  const float impact = finite_or(glm::length(velocity), 0.0f);
  for (auto& hit : hits) {
    vz::Node* collider = hit.get();
    if (!collider) continue;
    if (in_group(collider, "planets")) {
      die(0);
      return;
    }
    if (vz::Node* rock = in_group(collider, "asteroids")) {
      auto rock_ref = rock->ref<vz::Node>();
      // At speed 20 the ship takes 10, or 3 with a shield, and the rock 40. This call can run code
      // that removes the rock, hence the reference that is tested again below.
      take_damage(impact * (has_shield ? 0.5f * 0.3f : 0.5f), 0);
      if (auto* target = rock_ref ? dynamic_cast<ImpactTarget*>(rock_ref.get()) : nullptr) {
        if (target->can_take_damage())
          target->take_damage(impact * 2.0f);
        else
          target->destroy();
      }
    }
    // The reference is read again because the rock branch may have destroyed the collider;
    // in_group accepts null.
    if (in_group(hit.get(), "structures") && impact > 10.0f) {
      take_damage(impact * 0.2f, 0);
    }
  }
}

// --- overspeed ------------------------------------------------------------------

void BaseShip::_overspeed_wear(float delta) {
  if (!physics || _undock_grace_timer > 0.0f) return;
  const float ratio = finite_or(physics->get_overspeed_ratio(), 0.0f);
  vz::MeshInstance* root = mesh.get();
  // At a ratio of 0.5 the root is shifted by up to 0.1 on each axis and the energy system takes 20
  // per second.
  if (ratio > 0.3f) {
    if (root && get_tree()) {
      auto& rng = get_tree()->random();
      const float r = 0.2f * ratio;
      root->position = {static_cast<float>(rng.randf_range(-r, r)), static_cast<float>(rng.randf_range(-r, r)),
                        static_cast<float>(rng.randf_range(-r, r))};
    }
    if (energy) energy->take_damage(ratio * 40.0f * delta);
  } else if (root) {
    // Assumes that the root rests at the origin; any other offset given to it is lost here.
    root->position = glm::vec3(0.0f);
  }
  if (ratio > 0.5f) {
    const float r = std::clamp((ratio - 0.5f) / 0.5f, 0.0f, 1.0f);
    overspeed_tint = {1.0f, 1.0f - 0.7f * r, 1.0f - 0.7f * r, 1.0f};
  } else {
    overspeed_tint = glm::vec4(1.0f);
  }
  _apply_sprite_tint();
  if (ratio >= 1.0f && is_alive) die(0);
}

// --- afterburner, trail, engine sound -----------------------------------------

void BaseShip::_afterburner_upkeep(float delta) {
  if (!is_afterburner_active || !energy) return;
  if (!energy->consume_per_second("afterburner", delta)) {
    is_afterburner_active = false;
    // Ship and physics each hold this flag, so both are cleared together.
    if (physics) physics->is_afterburner_active = false;
  }
}

void BaseShip::_update_trail_and_sound() {
  const bool emit = input_thrust > 0.1f;
  if (vz::Particles3D* t = trail.get()) t->emitting = emit;
  if (vz::Particles3D* t2 = trail2_.get()) t2->emitting = emit;
  float throttle = physics ? finite_or(physics->current_throttle, 0.0f) : 0.0f;
  throttle = std::clamp(throttle, 0.0f, 1.0f);
  // The afterburner thickens the trail by half: throttle 0.6 gives 0.9, and from about 0.67 the
  // ratio is full.
  if (vz::Particles3D* t = trail.get(); t && t->material)
    t->amount_ratio = std::min(1.0f, is_afterburner_active ? throttle * 1.5f : throttle);
  if (engine_audio) _update_engine_sound(throttle > 0.05f, throttle);
}

void BaseShip::_setup_engine_sound() {
  trail2_ = dynamic_cast<vz::Particles3D*>(find_child("EngineTrail2", false));
  // Added only when missing, then looked up again, so a second call finds the first player instead
  // of adding another.
  if (!find_child(EngineAudio2D::NODE_NAME, false)) add_child(std::make_unique<EngineAudio2D>());
  engine_audio = find_child(EngineAudio2D::NODE_NAME, false);
  engine_audio_state = EngineAudioState::SILENT;
  // The positional thrust player stays silent for good.
  if (auto* thrust = dynamic_cast<vz::AudioPlayer3D*>(thrust_audio.get())) {
    thrust->volume_db = -80.0f;
    thrust->stop();
    thrust->stream.reset();
    thrust->set_process(false);
  }
}

void BaseShip::_update_engine_sound(bool thrusting, float throttle) {
  auto* player = dynamic_cast<EngineSoundPlayer*>(engine_audio.get());
  if (!player) return;
  throttle = std::clamp(finite_or(throttle, 0.0f), 0.0f, 1.0f);
  const float pitch = 0.9f + 0.3f * throttle;
  switch (engine_audio_state) {
    case EngineAudioState::SILENT:
      // Starts on the change from no thrust to thrust. Thrust that began while docked has to be
      // released and applied again.
      if (thrusting && !was_thrusting && !is_docked) {
        engine_audio_state = EngineAudioState::FLY;
        player->play_recording(EngineSoundPlayer::Recording::FLY, -6.0f, pitch);
      }
      break;
    case EngineAudioState::STARTUP:
      break;
    case EngineAudioState::LAUNCH:
      if (!player->is_recording_playing()) engine_audio_state = EngineAudioState::SILENT;
      break;
    case EngineAudioState::FLY:
      if (!thrusting) {
        engine_audio_state = EngineAudioState::SILENT;
        player->stop_recording();
      } else {
        // Runs from -10 dB at no throttle to -3 dB at full, and the afterburner lifts that to 0 dB
        // with the pitch at 1.2 * 1.2 = 1.44.
        const float db = -10.0f + 7.0f * throttle;
        if (is_afterburner_active)
          player->set_level(db + 3.0f, pitch * 1.2f);
        else
          player->set_level(db, pitch);
      }
      break;
  }
  // Must come after the switch, which compares with the value of the previous call.
  was_thrusting = thrusting;
}

}  // namespace game
