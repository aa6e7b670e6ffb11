/*
 * Keeps the hull's segment integrities and derives everything else from them. Damage and repair
 * change segments and then call `recompute_totals`, which sums them and, if the sum moved,
 * announces it and passes on to `recompute_severity`. The severity signals go out only when the
 * level changes. The safe speed is worked out from the current percentage on request, and it feeds
 * back into damage: with the override on, `_process` turns excess speed into further loss of
 * integrity.
 */
#include "scripts/core/systems/structural_system.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "scripts/core/systems/structural_system_ship.h"
#include "scripts/main/log.h"

namespace game {

StructuralSystem::StructuralSystem(std::string name) : vz::Node(std::move(name)) {
  for (int i = 0; i < SEGMENT_COUNT; ++i) segments_[i].segment = HullSegment(i);
  set_physics_process(false);
}

const char* StructuralSystem::segment_name(HullSegment segment) {
  static const char* const names[SEGMENT_COUNT] = {"FORWARD", "PORT", "STARBOARD", "AFT"};
  return valid_segment(segment) ? names[segment] : "UNKNOWN";
}

std::string StructuralSystem::severity_name(AlertSeverity severity) {
  switch (severity) {
    case NONE: return "NOMINAL";
    case CAUTION: return "CAUTION";
    case WARNING: return "WARNING";
    case CRITICAL: return "CRITICAL";
    case FAILURE: return "FAILURE";
  }
  return "UNKNOWN";
}

void StructuralSystem::initialize(vz::Node* parent_ship, const std::vector<float>& armor_values) {
  ship_.reset(parent_ship);
  // Null when the owner does not provide a speed, in which case `_process` has nothing to measure.
  speed_source_ = dynamic_cast<const StructuralSystemShip*>(parent_ship);
  // Armour is taken as a whole or not at all: fewer than four values, or one bad value among the
  // first four, leaves the segments as they are. Values after the fourth are ignored.
  if (armor_values.size() >= SEGMENT_COUNT) {
    bool sound = std::all_of(armor_values.begin(), armor_values.begin() + SEGMENT_COUNT,
                             [](float v) { return std::isfinite(v) && v >= 0.0f; });
    if (!sound) {
      log_warn(this, "StructuralSystem: ignored armour values that are negative or not finite");
    } else {
      for (int i = 0; i < SEGMENT_COUNT; ++i) segments_[i].max_integrity = segments_[i].integrity = armor_values[i];
    }
  }
  recompute_totals();
}

void StructuralSystem::log_damage(float amount, const std::string& source, const std::string& segment) {
  const float time = get_tree() ? static_cast<float>(get_tree()->get_time()) : 0.0f;
  damage_log_.push_back({time, amount, source, segment});
  // Each call adds one entry, so dropping one is enough to keep the limit.
  if (damage_log_.size() > MAX_LOG) damage_log_.pop_front();
}

void StructuralSystem::take_damage(float amount, const std::string& source, HullSegment segment) {
  if (!valid_segment(segment) || !std::isfinite(amount)) return;
  SegmentData& s = segments_[segment];
  const float actual = std::max(0.0f, amount) * s.damage_multiplier;
  s.integrity = std::max(0.0f, s.integrity - actual);
  // Logs the damage after the multiplier, not the integrity lost: a hit of 30 on a segment with 10
  // left is logged as 30.
  log_damage(actual, source, segment_name(segment));
  // Goes out before the totals are updated, so a listener that asks for the whole hull's
  // percentage still gets the value from before this hit.
  segment_damaged.emit(segment, s.integrity);
  recompute_totals();
}

void StructuralSystem::take_structural_damage(float amount, const std::string& source) {
  if (!std::isfinite(amount)) return;
  amount = std::max(0.0f, amount);
  // A hit of 40 takes 10 from each segment, without the damage multipliers. What an almost empty
  // segment cannot absorb is lost, not passed to the others.
  for (SegmentData& s : segments_) s.integrity = std::max(0.0f, s.integrity - amount / SEGMENT_COUNT);
  log_damage(amount, source, "ALL");
  recompute_totals();
}

void StructuralSystem::repair_segment(HullSegment segment, float amount) {
  if (!valid_segment(segment) || !std::isfinite(amount)) return;
  SegmentData& s = segments_[segment];
  s.integrity = std::min(s.max_integrity, s.integrity + std::max(0.0f, amount));
  recompute_totals();
}

void StructuralSystem::repair_all(float amount) {
  // Each segment gets a quarter, and the part a full segment cannot use is not given to the rest.
  // The totals are recomputed after each one, so listeners may hear up to four changes.
  for (int i = 0; i < SEGMENT_COUNT; ++i) repair_segment(HullSegment(i), amount / SEGMENT_COUNT);
}

float StructuralSystem::get_integrity_percent() const {
  return max_integrity_ > 0.0f ? current_integrity_ / max_integrity_ * 100.0f : 0.0f;
}

float StructuralSystem::get_segment_percent(HullSegment segment) const {
  const SegmentData& s = get_segment_data(segment);
  return s.max_integrity > 0.0f ? s.integrity / s.max_integrity * 100.0f : 0.0f;
}

const StructuralSystem::SegmentData& StructuralSystem::get_segment_data(HullSegment segment) const {
  return segments_[valid_segment(segment) ? segment : FORWARD];
}

float StructuralSystem::get_max_safe_speed() const {
  const float p = get_integrity_percent();
  // With a base of 400, a hull at 60 percent allows 320, at 30 percent 200 and below 25 percent
  // 100. The lower bounds are inclusive, so exactly 75 percent still allows the full speed.
  if (p >= CAUTION_THRESHOLD) return base_max_speed;
  if (p >= WARNING_THRESHOLD) return 0.8f * base_max_speed;
  if (p >= CRITICAL_THRESHOLD) return 0.5f * base_max_speed;
  return 0.25f * base_max_speed;
}

bool StructuralSystem::is_speed_safe(float current_speed) const {
  // With the override on this is true at any speed, including one that `process_speed_damage` is
  // charging for.
  return speed_override_enabled_ || current_speed <= get_max_safe_speed();
}

void StructuralSystem::process_speed_damage(float current_speed, float delta) {
  if (!speed_override_enabled_ || !std::isfinite(current_speed) || !std::isfinite(delta) || delta <= 0.0f) return;
  const float safe = get_max_safe_speed();
  // A hull with no safe speed left has nothing to measure stress against.
  if (!(safe > 0.0f) || current_speed <= safe) return;
  // At the default rate of 0.5, flying at 600 with a safe speed of 400 costs 0.5 * 200 / 400 =
  // 0.25 points per second over the whole hull. As the hull weakens the safe speed drops, and the
  // same speed costs more.
  take_structural_damage(override_damage_rate * (current_speed - safe) / safe * delta, "SPEED_STRESS");
}

StructuralSystem::HullSegment StructuralSystem::segment_from_angle(float angle) {
  // Through the float value of pi, so that quarter turns given as floats land
  // on their boundaries exactly.
  const double d = static_cast<double>(angle) * 180.0 / static_cast<double>(glm::pi<float>());
  // The ranges include their lower end only: 45 degrees is STARBOARD, -45 is FORWARD and 135 is
  // AFT. NaN fails each comparison and ends as AFT.
  if (d >= -45.0 && d < 45.0) return FORWARD;
  if (d >= 45.0 && d < 135.0) return STARBOARD;
  if (d >= -135.0 && d < -45.0) return PORT;
  return AFT;
}

void StructuralSystem::set_base_max_speed(float speed) {
  if (!std::isfinite(speed)) return;
  base_max_speed = std::max(0.0f, speed);
  max_safe_speed_changed.emit(get_max_safe_speed());
}

void StructuralSystem::recompute_totals() {
  float total = 0.0f, max_total = 0.0f;
  for (const SegmentData& s : segments_) {
    total += s.integrity;
    max_total += s.max_integrity;
  }
  // Stored before any signal, so that listeners compute the percentage against the right maximum.
  max_integrity_ = max_total;
  // Repairing a full segment or hitting an empty one does not move the total, so it emits nothing
  // here.
  if (total == current_integrity_) return;
  current_integrity_ = total;
  integrity_changed.emit(total, max_total);
  recompute_severity();
}

void StructuralSystem::recompute_severity() {
  const float p = get_integrity_percent();
  AlertSeverity s = NONE;
  // Tested from the worst level up, with the thresholds included: 100 points left of 400 is 25
  // percent and counts as CRITICAL.
  if (p <= FAILURE_THRESHOLD)
    s = FAILURE;
  else if (p <= CRITICAL_THRESHOLD)
    s = CRITICAL;
  else if (p <= WARNING_THRESHOLD)
    s = WARNING;
  else if (p <= CAUTION_THRESHOLD)
    s = CAUTION;
  // Changes in both directions pass, so a repair also emits `structural_warning`, with NONE once
  // the hull is above 75 percent. A hull that recovers from FAILURE and falls back emits
  // `structural_failure` again.
  if (s == current_severity_) return;
  current_severity_ = s;
  structural_warning.emit(s);
  max_safe_speed_changed.emit(get_max_safe_speed());
  if (s == FAILURE) structural_failure.emit();
}

vz::Variant StructuralSystem::get_status_summary() const {
  vz::Variant s = vz::Variant::object();
  s["total_integrity"] = current_integrity_;
  s["max_integrity"] = max_integrity_;
  s["percent"] = get_integrity_percent();
  s["severity"] = static_cast<int>(current_severity_);
  s["severity_name"] = severity_name(current_severity_);
  s["max_safe_speed"] = get_max_safe_speed();
  s["override_enabled"] = speed_override_enabled_;
  s["forward"] = get_segment_percent(FORWARD);
  s["port"] = get_segment_percent(PORT);
  s["starboard"] = get_segment_percent(STARBOARD);
  s["aft"] = get_segment_percent(AFT);
  return s;
}

void StructuralSystem::_process(double delta) {
  if (!speed_override_enabled_) return;
  // `ship_` is tested first because `speed_source_` is a plain pointer into the same object and
  // does not notice when the ship goes away.
  if (ship_ && speed_source_) process_speed_damage(speed_source_->get_current_speed(), static_cast<float>(delta));
}

}  // namespace game
