#pragma once
// The ship's register of alerts. One live alert per type: raising a type
// again updates the live one (informational alerts are always added anew).
// The pilot may override an alert so that it no longer counts, for a limited
// time when the alert says so; informational alerts dismiss themselves; the
// last 50 raised alerts stay in the history; and `severity_changed` tells the
// highest severity among the alerts that still count.
//
// The ship adds it as its child "AlertSystem". Alert ids (SPEED_WARNING_1)
// are upper case and match letter for letter; callers that take typed input
// upper-case it first. Alerts are shared objects: listeners and the history
// see later updates, and read them through const views.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace game {

class AlertSystem : public vz::Node {
 public:
  enum AlertSeverity : int { NONE = 0, CAUTION, WARNING, CRITICAL, FAILURE };
  enum AlertType : int {
    SPEED_WARNING = 0,
    ENGINE_FAILURE,
    ENGINE_OVERHEAT,
    STRUCTURAL_DAMAGE,
    ENERGY_LOW,
    ENERGY_CRITICAL,
    WEAPON_OVERHEAT,
    COLLISION_IMMINENT,
    HOSTILE_DETECTED,
    HOSTILE_LOCKED,
    WARP_READY,
    WARP_CHARGING,
    SYSTEM_MALFUNCTION,
    AUTOPILOT_ENGAGED,
    AUTOPILOT_TARGET_LOST,
  };
  static constexpr int TYPE_COUNT = 15;
  static constexpr std::size_t MAX_HISTORY = 50;

  struct AlertData {
    std::string id;
    AlertType type = SPEED_WARNING;
    AlertSeverity severity = WARNING;
    std::string message;
    std::string detail;
    bool is_overrideable = true;
    bool is_overridden = false;
    float override_limit = 0.0f;  // seconds; 0 for no limit
    float override_timer = 0.0f;
    float timestamp = 0.0f;  // seconds since start of the last raise
    bool auto_dismiss = false;
    float dismiss_delay = 0.0f;
    std::shared_ptr<const vz::Variant> data;  // the caller's map; null for none
  };
  using AlertRef = std::shared_ptr<const AlertData>;

  explicit AlertSystem(std::string name = "AlertSystem");

  vz::Signal<AlertRef> alert_triggered;
  vz::Signal<AlertRef> alert_updated;
  vz::Signal<std::string> alert_dismissed;
  vz::Signal<std::string> override_activated;
  vz::Signal<std::string, std::string> override_failed;
  vz::Signal<AlertSeverity> severity_changed;

  void initialize(vz::Node* parent_ship);
  // The id of the new or updated alert; "" for a type outside the list.
  std::string trigger_alert(AlertType type, const std::string& message, AlertSeverity severity = WARNING,
                            bool overrideable = true, float override_time_limit = 0.0f);
  std::string trigger_alert(AlertType type, const std::string& message, AlertSeverity severity, bool overrideable,
                            float override_time_limit, const vz::Variant& data);
  std::string trigger_info_alert(AlertType type, const std::string& message, float auto_dismiss_time = 5.0f);
  void dismiss_alert(const std::string& alert_id);
  void dismiss_alerts_of_type(AlertType type);
  bool override_alert(const std::string& alert_id);
  void cancel_override(const std::string& alert_id);

  // Highest severity first.
  std::vector<AlertRef> get_active_alerts() const;
  // In the order they were overridden.
  std::vector<AlertRef> get_overridden_alerts() const;
  std::vector<AlertRef> get_all_alerts() const;
  AlertSeverity get_highest_severity() const { return current_severity_; }
  bool has_alerts_of_type(AlertType type) const;
  bool has_active_alerts() const { return !active_.empty(); }
  AlertRef get_alert(const std::string& alert_id) const;
  int get_alert_count() const { return static_cast<int>(active_.size()); }
  const std::vector<AlertRef>& get_alert_history() const { return history_; }
  void clear_all_alerts();
  vz::Variant get_status_summary() const;
  vz::Node* ship() const { return ship_.get(); }

  static std::string type_name(AlertType type);
  static std::string severity_name(AlertSeverity severity);

 protected:
  void _process(double delta) override;

 private:
  using Alert = std::shared_ptr<AlertData>;
  std::string next_id(AlertType type);
  float now() const;
  void recompute_severity();
  static Alert take(std::vector<Alert>& list, const std::string& id);
  static Alert find(const std::vector<Alert>& list, const std::string& id);

  std::vector<Alert> active_;
  std::vector<Alert> overridden_;
  std::vector<AlertRef> history_;
  AlertSeverity current_severity_ = NONE;
  int counter_ = 0;
  vz::NodeRef<vz::Node> ship_;
};

}  // namespace game
