/*
 * Turns a severity into spark count, flicker strength and glitch strength, then keeps the effects
 * alive through two drivers: a timer that its own handler restarts, and _process, which wobbles
 * the glitch value. Flicker and damage flash both write the parent's modulate, so they share one
 * tween and one remembered rest tint; either can interrupt the other and the parent still returns
 * to its own colour. _ready has to find the nodes first, since the other methods reach them
 * through the stored references.
 */
#include "scripts/ui/components/failure_effects.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/render/material.h"
#include "engine/ui/particles_2d.h"

namespace game {

FailureEffects::FailureEffects(std::string name) : vz::Control(std::move(name)) {
  full_rect = true;
  mouse_filter = MouseFilter::IGNORE;
}

FailureEffects::~FailureEffects() = default;

void FailureEffects::_ready() {
  for (vz::Node* child : get_children()) {
    if (auto* p = dynamic_cast<vz::Particles2D*>(child)) sparks_ = p;
    if (auto* t = dynamic_cast<vz::Timer*>(child)) timer_ = t;
  }
  if (vz::Timer* t = timer_.get()) t->timeout.connect(this, [this] { _on_flicker(); });
  parent_ = dynamic_cast<vz::Control*>(get_parent());
}

double FailureEffects::_random(double from, double to) const {
  vz::SceneTree* tree = get_tree();
  // Without a tree there is no random source, so the lower bound stands in.
  return tree ? tree->random().randf_range(from, to) : from;
}

void FailureEffects::set_severity(int new_severity) {
  // One severity's settings; the last pair bounds the delay in seconds before the first flicker,
  // from 2 to 5 at WARNING down to 0.1 to 0.5 at FAILURE.
  struct Row {
    int sparks;
    float flicker, glitch;
    double first_from, first_to;
  };
  Row row{};
  switch (new_severity) {
    case 0:
    case 1:
      row = {0, 0.0f, 0.0f, 0.0, 0.0};
      break;
    case 2:
      row = {5, 0.1f, 0.05f, 2.0, 5.0};
      break;
    case 3:
      row = {20, 0.3f, 0.15f, 0.5, 2.0};
      break;
    case 4:
      row = {50, 0.5f, 0.3f, 0.1, 0.5};
      break;
    default:
      // Kept as it is; a flicker chain already running goes on at the
      // pace of the new number.
      severity_ = new_severity;
      _set_glitch(glitch_strength_);
      return;
  }
  severity_ = new_severity;
  flicker_strength_ = row.flicker;
  glitch_strength_ = row.glitch;
  vz::Particles2D* sparks = sparks_.get();
  vz::Timer* timer = timer_.get();
  // No sparks also means no flicker: stopping the timer ends the chain, because only its timeout
  // leads to the next restart.
  if (row.sparks == 0) {
    if (sparks) sparks->emitting = false;
    if (timer) timer->stop();
  } else {
    if (sparks) {
      sparks->amount = row.sparks;
      sparks->emitting = true;
    }
    if (timer) timer->start(_random(row.first_from, row.first_to));
  }
  _set_glitch(glitch_strength_);
}

void FailureEffects::_set_glitch(float value) {
  if (screen_material) screen_material->uniforms[GLITCH_PARAMETER] = value;
}

// What the parent returns to: its tint now, unless one of our animations is
// still on its way back, whose goal then holds.
vz::Color FailureEffects::_rest_tint(const vz::Control& parent) {
  // Without this test, a second hit during the way back would take the half-faded red as the tint
  // to return to.
  if (!tint_tween_ || !tint_tween_->is_valid()) rest_tint_ = parent.modulate;
  return rest_tint_;
}

void FailureEffects::_on_flicker() {
  // Returning before the restart at the end lets the chain die out.
  if (severity_ < 2) return;
  if (vz::Control* parent = parent_.get()) {
    const vz::Color keep = _rest_tint(*parent);
    vz::Color c = keep;
    // The strength is the deepest possible dip: 0.3 puts alpha between 0.7 and 1.
    c.a = 1.0f - flicker_strength_ * static_cast<float>(_random(0.0, 1.0));
    if (severity_ >= 3) {
      c.r = 1.0f + static_cast<float>(_random(-0.1, 0.2));
      c.g = 1.0f + static_cast<float>(_random(-0.1, 0.1));
      c.b = 1.0f + static_cast<float>(_random(-0.2, 0.1));
    }
    parent->modulate = c;
    // Killed only after _rest_tint has run, which needs the old tween to tell whether an animation
    // was under way.
    if (tint_tween_) tint_tween_->kill();
    tint_tween_ = parent->create_tween();
    tint_tween_->tween_interval(_random(0.02, 0.08));
    tint_tween_->tween_field(&parent->modulate, keep, 0.02);
    flicker_occurred.emit();
  }
  // The longest wait shrinks with severity: 2 s at WARNING, 1.5 s at CRITICAL and 1 s at FAILURE.
  if (vz::Timer* timer = timer_.get()) timer->start(_random(0.1, 3.0 - 0.5 * severity_));
}

void FailureEffects::trigger_damage_flash() {
  if (vz::Control* parent = parent_.get()) {
    const vz::Color keep = _rest_tint(*parent);
    parent->modulate = {1.5f, 0.8f, 0.8f, 1.0f};
    if (tint_tween_) tint_tween_->kill();
    tint_tween_ = parent->create_tween();
    tint_tween_->tween_field(&parent->modulate, keep, 0.15);
  }
  vz::Particles2D* sparks = sparks_.get();
  // With severity 0 a hit tints the parent but throws no sparks.
  if (!sparks || severity_ < 1 || !get_tree()) return;
  const int before = sparks->amount;
  const bool was_emitting = sparks->emitting;
  sparks->amount = before + FLASH_SPARKS;
  sparks->emitting = true;
  // The burst ends as it found the emitter: at CAUTION that is switched off.
  get_tree()->create_timer(FLASH_SPARK_TIME)->timeout.connect(this, [this, before, was_emitting] {
    // Fetched again and checked, since the emitter may be gone by the time the burst ends.
    if (vz::Particles2D* s = sparks_.get()) {
      s->amount = before;
      s->emitting = was_emitting;
    }
  });
}

void FailureEffects::_process(double) {
  if (severity_ < 3 || !screen_material || !get_tree()) return;
  const double ms = get_tree()->get_time() * 1000.0;
  // Computed from the stored strength and not from the last uniform value, so the wobble of 0.02
  // either way cannot drift. One swing takes about 0.63 s.
  _set_glitch(glitch_strength_ + 0.02f * static_cast<float>(std::sin(ms / 100.0)));
}

}  // namespace game
