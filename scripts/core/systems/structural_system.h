#pragma once
// The ship's hull: four segments with an integrity each, a severity on the
// ship's five-step scale from the total, and a safe speed that falls as the
// hull weakens. With the pilot's override on, speed above the safe speed
// stresses the whole hull in proportion to the excess; the ship's speed is
// read every frame through `StructuralSystemShip` (an owner without it feeds
// none). The last 20 hits stay in a damage log.
//
// The ship adds it as its child "StructuralSystem" and calls `initialize`
// with [100, 100, 100, 100]. Amounts below 0 count as 0; non-finite values
// are refused.
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace game {

class StructuralSystemShip;

class StructuralSystem : public vz::Node {
 public:
  enum HullSegment : int { FORWARD = 0, PORT, STARBOARD, AFT };
  static constexpr int SEGMENT_COUNT = 4;
  // The same names, order and values as the alert register's scale.
  enum AlertSeverity : int { NONE = 0, CAUTION, WARNING, CRITICAL, FAILURE };

  static constexpr float CAUTION_THRESHOLD = 75.0f;
  static constexpr float WARNING_THRESHOLD = 50.0f;
  static constexpr float CRITICAL_THRESHOLD = 25.0f;
  static constexpr float FAILURE_THRESHOLD = 10.0f;
  static constexpr std::size_t MAX_LOG = 20;

  struct SegmentData {
    HullSegment segment = FORWARD;
    float integrity = 100.0f;
    float max_integrity = 100.0f;
    float damage_multiplier = 1.0f;
  };
  struct DamageLogEntry {
    float time = 0.0f;  // seconds since start
    float amount = 0.0f;
    std::string source;
    std::string segment;  // a segment name, or "ALL"
  };

  explicit StructuralSystem(std::string name = "StructuralSystem");

  float base_max_speed = 400.0f;
  float override_damage_rate = 0.5f;

  vz::Signal<HullSegment, float> segment_damaged;
  vz::Signal<float, float> integrity_changed;
  vz::Signal<AlertSeverity> structural_warning;
  vz::Signal<float> max_safe_speed_changed;
  vz::Signal<> structural_failure;

  void initialize(vz::Node* parent_ship, const std::vector<float>& armor_values = {});
  void take_damage(float amount, const std::string& source, HullSegment segment = FORWARD);
  void take_structural_damage(float amount, const std::string& source);
  void repair_segment(HullSegment segment, float amount);
  void repair_all(float amount);

  float get_integrity_percent() const;
  float get_segment_percent(HullSegment segment) const;
  AlertSeverity get_severity() const { return current_severity_; }
  float get_max_safe_speed() const;
  bool is_speed_safe(float current_speed) const;
  void set_speed_override(bool enabled) { speed_override_enabled_ = enabled; }
  bool is_speed_override_enabled() const { return speed_override_enabled_; }
  void process_speed_damage(float current_speed, float delta);
  // Unwrapped: angles outside -135 to 135 degrees are all AFT.
  static HullSegment segment_from_angle(float angle);
  void set_base_max_speed(float speed);

  float get_current_integrity() const { return current_integrity_; }
  float get_max_integrity() const { return max_integrity_; }
  // An out-of-range segment reads as FORWARD.
  const SegmentData& get_segment_data(HullSegment segment) const;
  const std::array<SegmentData, SEGMENT_COUNT>& get_all_segments() const { return segments_; }
  const std::deque<DamageLogEntry>& get_damage_log() const { return damage_log_; }
  vz::Variant get_status_summary() const;
  vz::Node* ship() const { return ship_.get(); }

  static const char* segment_name(HullSegment segment);
  static std::string severity_name(AlertSeverity severity);

 protected:
  void _process(double delta) override;

 private:
  static bool valid_segment(HullSegment s) { return s >= FORWARD && s <= AFT; }
  void recompute_totals();
  void recompute_severity();
  void log_damage(float amount, const std::string& source, const std::string& segment);

  std::array<SegmentData, SEGMENT_COUNT> segments_;
  float current_integrity_ = 100.0f;
  float max_integrity_ = 100.0f;
  std::deque<DamageLogEntry> damage_log_;
  AlertSeverity current_severity_ = NONE;
  bool speed_override_enabled_ = false;
  vz::NodeRef<vz::Node> ship_;
  const StructuralSystemShip* speed_source_ = nullptr;  // the owner's side, valid while ship_ is
};

}  // namespace game
