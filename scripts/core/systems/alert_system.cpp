/*
 * Moves live alerts between two lists: a raise puts them in active_, an override shifts them to
 * overridden_, and a cancel or an expired time limit brings them back. find and take do the
 * lookups for these moves, matching by id. Steps that can alter the highest severity in active_
 * end in recompute_severity, which signals real changes and stays silent otherwise. _process runs
 * the clocks, first for override limits and then for alerts that dismiss themselves.
 */
#include "scripts/core/systems/alert_system.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"

namespace game {

namespace {

// NaN, infinity and negative times become 0, so a bad override limit means no limit and a bad
// dismiss delay means dismissal at the next _process.
float non_negative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

AlertSystem::AlertSystem(std::string name) : vz::Node(std::move(name)) { set_physics_process(false); }

std::string AlertSystem::type_name(AlertType type) {
  // The order must follow AlertType, since the value is the index. Raising TYPE_COUNT without
  // adding a name would leave a null pointer, from which no std::string can be built.
  static const char* const names[TYPE_COUNT] = {
      "SPEED_WARNING",      "ENGINE_FAILURE",   "ENGINE_OVERHEAT", "STRUCTURAL_DAMAGE",  "ENERGY_LOW",
      "ENERGY_CRITICAL",    "WEAPON_OVERHEAT",  "COLLISION_IMMINENT", "HOSTILE_DETECTED", "HOSTILE_LOCKED",
      "WARP_READY",         "WARP_CHARGING",    "SYSTEM_MALFUNCTION", "AUTOPILOT_ENGAGED", "AUTOPILOT_TARGET_LOST"};
  return type >= 0 && type < TYPE_COUNT ? names[type] : "UNKNOWN";
}

std::string AlertSystem::severity_name(AlertSeverity severity) {
  switch (severity) {
    case NONE: return "NOMINAL";
    case CAUTION: return "CAUTION";
    case WARNING: return "WARNING";
    case CRITICAL: return "CRITICAL";
    case FAILURE: return "FAILURE";
  }
  return "UNKNOWN";
}

void AlertSystem::initialize(vz::Node* parent_ship) { ship_.reset(parent_ship); }

float AlertSystem::now() const { return get_tree() ? static_cast<float>(get_tree()->get_time()) : 0.0f; }

// One counter serves all types, so SPEED_WARNING_1 may be followed by ENERGY_LOW_2. trigger_alert
// calls this before it looks for a live alert, so an update uses up a number too.
std::string AlertSystem::next_id(AlertType type) { return type_name(type) + "_" + std::to_string(++counter_); }

AlertSystem::Alert AlertSystem::find(const std::vector<Alert>& list, const std::string& id) {
  for (const Alert& a : list)
    if (a->id == id) return a;
  return nullptr;
}

// Hands back the removed alert, which keeps it alive while the caller moves it to the other list.
// Null means the id was not in this list.
AlertSystem::Alert AlertSystem::take(std::vector<Alert>& list, const std::string& id) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it)->id == id) {
      Alert a = *it;
      list.erase(it);
      return a;
    }
  return nullptr;
}

std::string AlertSystem::trigger_alert(AlertType type, const std::string& message, AlertSeverity severity,
                                       bool overrideable, float override_time_limit) {
  return trigger_alert(type, message, severity, overrideable, override_time_limit, vz::Variant::object());
}

std::string AlertSystem::trigger_alert(AlertType type, const std::string& message, AlertSeverity severity,
                                       bool overrideable, float override_time_limit, const vz::Variant& data) {
  if (type < 0 || type >= TYPE_COUNT) return "";
  // A cast integer outside the enum is pulled to the nearer end: 7 becomes FAILURE.
  severity = std::clamp(severity, NONE, FAILURE);
  const std::string id = next_id(type);
  Alert live;
  // Overridden alerts are searched too. Raising their type again refreshes them in place without
  // ending the override, so they still do not count toward the severity.
  for (const auto* list : {&active_, &overridden_}) {
    for (const Alert& a : *list)
      if (a->type == type) {
        live = a;
        break;
      }
    if (live) break;
  }
  if (live) {
    live->message = message;
    live->severity = severity;
    live->timestamp = now();
    // A new map replaces the pointer instead of the old map being changed, so a reader that kept
    // the earlier pointer still sees the earlier values.
    live->data = std::make_shared<const vz::Variant>(data);
    alert_updated.emit(AlertRef(live));
    recompute_severity();
    return live->id;
  }
  auto a = std::make_shared<AlertData>();
  a->id = id;
  a->type = type;
  a->severity = severity;
  a->message = message;
  a->is_overrideable = overrideable;
  a->override_limit = non_negative(override_time_limit);
  a->timestamp = now();
  a->data = std::make_shared<const vz::Variant>(data);
  active_.push_back(a);
  history_.push_back(a);
  // The 51st entry pushes out the oldest. This drops just the history's share; an alert that is
  // still live stays in its own list.
  if (history_.size() > MAX_HISTORY) history_.erase(history_.begin());
  alert_triggered.emit(AlertRef(a));
  recompute_severity();
  return id;
}

std::string AlertSystem::trigger_info_alert(AlertType type, const std::string& message, float auto_dismiss_time) {
  if (type < 0 || type >= TYPE_COUNT) return "";
  auto a = std::make_shared<AlertData>();
  a->id = next_id(type);
  a->type = type;
  // At NONE the alert cannot raise the highest severity, so no recompute follows.
  a->severity = NONE;
  a->message = message;
  a->is_overrideable = false;
  a->auto_dismiss = true;
  a->dismiss_delay = non_negative(auto_dismiss_time);
  a->timestamp = now();
  active_.push_back(a);
  alert_triggered.emit(AlertRef(a));
  return a->id;
}

void AlertSystem::dismiss_alert(const std::string& alert_id) {
  // The active branch alone recomputes, because overridden alerts are outside the severity. An
  // unknown id emits nothing.
  if (take(active_, alert_id)) {
    alert_dismissed.emit(alert_id);
    recompute_severity();
  } else if (take(overridden_, alert_id)) {
    alert_dismissed.emit(alert_id);
  }
}

void AlertSystem::dismiss_alerts_of_type(AlertType type) {
  // The ids are copied first because dismiss_alert erases from the very lists walked here.
  std::vector<std::string> ids;
  for (const auto* list : {&active_, &overridden_})
    for (const Alert& a : *list)
      if (a->type == type) ids.push_back(a->id);
  for (const std::string& id : ids) dismiss_alert(id);
}

bool AlertSystem::override_alert(const std::string& alert_id) {
  Alert a = find(active_, alert_id);
  if (!a) return false;
  if (!a->is_overrideable) {
    override_failed.emit(alert_id, std::string("Alert cannot be overridden"));
    return false;
  }
  take(active_, alert_id);
  a->is_overridden = true;
  // The clock restarts from 0, so an alert overridden a second time gets its full limit again.
  a->override_timer = 0.0f;
  overridden_.push_back(a);
  override_activated.emit(alert_id);
  recompute_severity();
  return true;
}

void AlertSystem::cancel_override(const std::string& alert_id) {
  Alert a = take(overridden_, alert_id);
  if (!a) return;
  a->is_overridden = false;
  a->override_timer = 0.0f;
  active_.push_back(a);
  recompute_severity();
}

std::vector<AlertSystem::AlertRef> AlertSystem::get_active_alerts() const {
  std::vector<AlertRef> out(active_.begin(), active_.end());
  // The stable sort keeps alerts of equal severity in list order: CAUTION, CRITICAL A, CRITICAL B
  // comes out as A, B, CAUTION.
  std::stable_sort(out.begin(), out.end(), [](const AlertRef& a, const AlertRef& b) { return a->severity > b->severity; });
  return out;
}

std::vector<AlertSystem::AlertRef> AlertSystem::get_overridden_alerts() const {
  return std::vector<AlertRef>(overridden_.begin(), overridden_.end());
}

std::vector<AlertSystem::AlertRef> AlertSystem::get_all_alerts() const {
  std::vector<AlertRef> out = get_active_alerts();
  out.insert(out.end(), overridden_.begin(), overridden_.end());
  return out;
}

bool AlertSystem::has_alerts_of_type(AlertType type) const {
  auto of_type = [type](const Alert& a) { return a->type == type; };
  return std::any_of(active_.begin(), active_.end(), of_type) ||
         std::any_of(overridden_.begin(), overridden_.end(), of_type);
}

AlertSystem::AlertRef AlertSystem::get_alert(const std::string& alert_id) const {
  if (Alert a = find(active_, alert_id)) return a;
  return find(overridden_, alert_id);
}

void AlertSystem::clear_all_alerts() {
  // No alert_dismissed is emitted for the cleared alerts; listeners hear severity_changed if the
  // severity was above NONE. The history is kept.
  active_.clear();
  overridden_.clear();
  recompute_severity();
}

vz::Variant AlertSystem::get_status_summary() const {
  vz::Variant s = vz::Variant::object();
  s["active_count"] = active_.size();
  s["overridden_count"] = overridden_.size();
  s["severity"] = static_cast<int>(current_severity_);
  s["severity_name"] = severity_name(current_severity_);
  vz::Variant alerts = vz::Variant::array();
  for (const AlertRef& a : get_active_alerts())
    alerts.push_back({{"id", a->id}, {"type", type_name(a->type)}, {"message", a->message}});
  s["alerts"] = std::move(alerts);
  return s;
}

void AlertSystem::recompute_severity() {
  AlertSeverity highest = NONE;
  for (const Alert& a : active_) highest = std::max(highest, a->severity);
  if (highest == current_severity_) return;
  // Stored before the signal, so a listener that asks get_highest_severity gets the new value.
  current_severity_ = highest;
  severity_changed.emit(highest);
}

void AlertSystem::_process(double delta) {
  if (active_.empty() && overridden_.empty()) return;
  if (!std::isfinite(delta) || delta < 0.0) return;
  const float dt = static_cast<float>(delta);
  // Collect first, then act: listeners may change the register meanwhile.
  std::vector<Alert> expired;
  for (const Alert& a : overridden_) {
    if (a->override_limit <= 0.0f) continue;
    a->override_timer += dt;
    // With a limit of 10 s and ticks of 0.5 s, the alert is collected on the 20th tick.
    if (a->override_timer >= a->override_limit) expired.push_back(a);
  }
  for (const Alert& a : expired) {
    // A listener called for an earlier alert may have dismissed this one or cancelled its
    // override; without this check it would be put back or listed twice.
    if (!take(overridden_, a->id)) continue;
    a->is_overridden = false;
    a->override_timer = 0.0f;
    active_.push_back(a);
    override_failed.emit(a->id, std::string("Override time limit reached"));
    recompute_severity();
  }
  std::vector<std::string> due;
  for (const Alert& a : active_) {
    if (!a->auto_dismiss) continue;
    a->dismiss_delay -= dt;
    // A delay of 5 s with ticks of 0.5 s runs out on the 10th tick. Ids are kept, not positions,
    // so one that a listener has removed meanwhile is simply not found.
    if (a->dismiss_delay <= 0.0f) due.push_back(a->id);
  }
  for (const std::string& id : due) dismiss_alert(id);
}

}  // namespace game
