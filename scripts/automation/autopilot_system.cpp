/*
 * Flies a ship on its own: a mode is chosen, and on later frames one step function per mode works
 * out where to go and passes a heading and speed to the ship. set_mode applies settings, checks
 * that the mode can run, prepares its state and sets steering_; _process then clears the ship's
 * inputs and runs the matching step. The steps for waypoint, route and explorer bend their course
 * through _avoid when that setting is on, while patrol, follow, hold and orbit fly straight at
 * their point. Tunable values and progress live in one JSON-like settings object checked against a
 * table, so the step functions read them back through typed getters. Steps end a mode by calling
 * set_mode with OFF, which also releases the controls.
 */
#include "scripts/automation/autopilot_system.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
// Distance at which a patrol point counts as reached; routes and single waypoints use the
// waypoint_arrival_threshold setting instead.
constexpr float PATROL_ARRIVAL = 50.0f;
// Limit on x and z, on both sides of zero, that _avoid steers the ship away from. The push begins
// EDGE_MARGIN before it, at 3700.
constexpr float EDGE = 4000.0f;
constexpr float EDGE_MARGIN = 300.0f;
// Stands in when the orbit_radius setting is below 1.
constexpr float DEFAULT_ORBIT_RADIUS = 200.0f;

// Decides which JSON type _take_setting accepts and which empty or default value the constructor
// stores.
enum class Kind { NUMBER, INTEGER, FLAG, POINTS, TEXTS };

struct SettingRow {
  const char* key;
  Kind kind;
  double number;  // default of a NUMBER, INTEGER or FLAG (0 / 1)
};

// The complete list of known settings. The constructor fills its defaults from here, and
// _take_setting refuses a key that has no row. _num and _flag use the row for their fallback
// without a null check, so a key passed to them must be listed here.
const SettingRow SETTINGS[] = {
    {"patrol_radius", Kind::NUMBER, 500.0},
    {"patrol_speed", Kind::NUMBER, 0.5},
    {"patrol_waypoints", Kind::POINTS, 0},
    {"patrol_current_waypoint", Kind::INTEGER, 0},
    {"follow_distance", Kind::NUMBER, 100.0},
    {"follow_speed", Kind::NUMBER, 0.7},
    {"orbit_radius", Kind::NUMBER, 200.0},
    {"orbit_speed", Kind::NUMBER, 0.3},
    {"orbit_clockwise", Kind::FLAG, 1},
    {"hold_tolerance", Kind::NUMBER, 10.0},
    {"waypoint_arrival_threshold", Kind::NUMBER, 50.0},
    {"waypoint_speed", Kind::NUMBER, 0.6},
    {"route_loop", Kind::FLAG, 1},
    {"route_waypoints", Kind::POINTS, 0},
    {"route_current_index", Kind::INTEGER, 0},
    {"explorer_speed", Kind::NUMBER, 0.4},
    {"explorer_scan_range", Kind::NUMBER, 2000.0},
    {"explorer_visited", Kind::TEXTS, 0},
    {"obstacle_avoidance_range", Kind::NUMBER, 300.0},
    {"obstacle_avoidance_enabled", Kind::FLAG, 1},
};

const SettingRow* find_row(const std::string& key) {
  for (const SettingRow& r : SETTINGS)
    if (key == r.key) return &r;
  return nullptr;
}

// Writes the same x, y, z shape that read_point takes back, so stored lists survive the round
// trip.
vz::Variant point_record(const glm::vec3& p) { return vz::Variant{{"x", p.x}, {"y", p.y}, {"z", p.z}}; }

// Succeeds only if x, y and z are all present, numeric and finite. On failure out may already hold
// some of the components, so use it only after a true result.
bool read_point(const vz::Variant& v, glm::vec3& out) {
  if (!v.is_object()) return false;
  const char* keys[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    auto it = v.find(keys[i]);
    if (it == v.end() || !it->is_number()) return false;
    out[i] = it->get<float>();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

bool finite_point(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Reads the radius metadata of a node; a value that is missing, not a number or not finite gives
// the fallback. Zero and negative radii pass through as they are.
float meta_radius(const vz::Node* n, float fallback) {
  vz::Variant r = n->get_meta("radius");
  if (!r.is_number()) return fallback;
  float f = r.get<float>();
  return std::isfinite(f) ? f : fallback;
}

// Gives zero for a vector of almost no length, where a plain normalize would divide by zero and
// spread NaN into the steering.
glm::vec3 unit(const glm::vec3& v) {
  float l = glm::length(v);
  return l > 1e-6f ? v / l : glm::vec3(0.0f);
}

}  // namespace

// Stores a value of the right type for each row, which lets later code push into the lists without
// checking that they exist.
AutopilotSystem::AutopilotSystem() : vz::Node(NODE_NAME), settings_(std::make_unique<vz::Variant>(vz::Variant::object())) {
  for (const SettingRow& r : SETTINGS) {
    switch (r.kind) {
      case Kind::NUMBER: (*settings_)[r.key] = r.number; break;
      case Kind::INTEGER: (*settings_)[r.key] = static_cast<long long>(r.number); break;
      case Kind::FLAG: (*settings_)[r.key] = r.number != 0.0; break;
      case Kind::POINTS:
      case Kind::TEXTS: (*settings_)[r.key] = vz::Variant::array(); break;
    }
  }
}

// Defaulted here, where vz::Variant is a complete type, as unique_ptr needs to delete settings_.
AutopilotSystem::~AutopilotSystem() = default;

const vz::Variant& AutopilotSystem::settings() const { return *settings_; }
vz::Variant AutopilotSystem::get_settings() const { return *settings_; }
void AutopilotSystem::set_route_loop(bool on) { (*settings_)["route_loop"] = on; }
void AutopilotSystem::set_obstacle_avoidance(bool on) { (*settings_)["obstacle_avoidance_enabled"] = on; }
void AutopilotSystem::set_mode(AutopilotMode mode) { set_mode(mode, vz::Variant::object()); }

// The enumerator's value is the index, so the names must stay in the order of the enum. A value
// outside 0 to 7 reads as OFF.
const char* AutopilotSystem::mode_name(AutopilotMode mode) {
  static const char* names[] = {"OFF", "PATROL", "FOLLOW", "HOLD_POSITION", "ORBIT", "WAYPOINT", "ROUTE", "EXPLORER"};
  int i = static_cast<int>(mode);
  return (i >= 0 && i < 8) ? names[i] : "OFF";
}

// Takes the ship's present position as the origin for patrol and hold. If the ship is not in the
// scene yet, the origin is zero until one of those modes starts with the ship in the scene.
void AutopilotSystem::initialize(BaseShip* owner) {
  ship = owner;
  origin_ = _ship_in_scene() ? _ship_position() : glm::vec3(0.0f);
}

bool AutopilotSystem::_ship_in_scene() const {
  BaseShip* s = ship.get();
  return s && s->is_inside_tree();
}

// Dereferences the ship unchecked, so call it only after _ship_in_scene has returned true.
glm::vec3 AutopilotSystem::_ship_position() const { return ship.get()->get_global_position(); }

// Emits even if the text has not changed; the step functions call this while flying, so listeners
// can hear it on successive frames.
void AutopilotSystem::_announce(const std::string& status) {
  status_ = status;
  status_updated.emit(status_);
}

// --- settings ---------------------------------------------------------------------

bool AutopilotSystem::_take_setting(const std::string& key, const vz::Variant& value) {
  // Checks and stores one value, returning false and keeping the old value if the key is unknown
  // or the type is wrong.
  const SettingRow* row = find_row(key);
  if (!row) return false;
  switch (row->kind) {
    case Kind::NUMBER: {
      if (!value.is_number()) return false;
      double d = value.get<double>();
      if (!std::isfinite(d)) return false;
      (*settings_)[key] = std::max(0.0, d);
      return true;
    }
    case Kind::INTEGER:
      // Only a true integer passes: 3 is taken, 3.0 is refused. Negative values become 0, since
      // these settings are list indices.
      if (!value.is_number_integer()) return false;
      (*settings_)[key] = std::max(0LL, value.get<long long>());
      return true;
    case Kind::FLAG:
      // Only true or false will do; the numbers 0 and 1 are refused.
      if (!value.is_boolean()) return false;
      (*settings_)[key] = value;
      return true;
    case Kind::POINTS: {
      if (!value.is_array()) return false;
      // The list is built aside and stored once every point has been read, so a single bad point
      // leaves the old list whole. Rebuilding the records also drops keys other than x, y and z.
      vz::Variant list = vz::Variant::array();
      for (const vz::Variant& p : value) {
        glm::vec3 v;
        if (!read_point(p, v)) return false;
        list.push_back(point_record(v));
      }
      (*settings_)[key] = std::move(list);
      return true;
    }
    case Kind::TEXTS:
      if (!value.is_array()) return false;
      for (const vz::Variant& t : value)
        if (!t.is_string()) return false;
      (*settings_)[key] = value;
      return true;
  }
  return false;
}

// Entries are judged one by one: a refused entry is skipped and the rest still apply.
void AutopilotSystem::update_settings(const vz::Variant& values) {
  if (!values.is_object()) return;
  for (auto it = values.begin(); it != values.end(); ++it) _take_setting(it.key(), it.value());
}

// Narrows to float and falls back to the default in the table if the stored value is not a number.
float AutopilotSystem::_num(const char* key) const {
  auto it = settings_->find(key);
  if (it == settings_->end() || !it->is_number()) return static_cast<float>(find_row(key)->number);
  return it->get<float>();
}

bool AutopilotSystem::_flag(const char* key) const {
  auto it = settings_->find(key);
  return it != settings_->end() && it->is_boolean() ? it->get<bool>() : find_row(key)->number != 0.0;
}

int AutopilotSystem::_int(const char* key) const {
  auto it = settings_->find(key);
  if (it == settings_->end() || !it->is_number_integer()) return 0;
  // Clamped to 0 through 2^30, so the cast fits an int and callers can add 1 without overflow.
  return static_cast<int>(std::clamp<long long>(it->get<long long>(), 0, 1 << 30));
}

// Parses the stored list afresh on each call, so a caller holds its own copy and edits to the
// settings show up at the next call.
std::vector<glm::vec3> AutopilotSystem::_points(const char* key) const {
  std::vector<glm::vec3> out;
  auto it = settings_->find(key);
  if (it == settings_->end() || !it->is_array()) return out;
  for (const vz::Variant& p : *it) {
    glm::vec3 v;
    if (read_point(p, v)) out.push_back(v);
  }
  return out;
}

void AutopilotSystem::_set_points(const char* key, const std::vector<glm::vec3>& points) {
  vz::Variant list = vz::Variant::array();
  for (const glm::vec3& p : points) list.push_back(point_record(p));
  (*settings_)[key] = std::move(list);
}

// --- mode changes -----------------------------------------------------------------

void AutopilotSystem::_stop_steering() {
  // Hand back the controls it was holding.
  if (steering_)
    if (BaseShip* s = ship.get()) s->input_thrust = s->input_rotation = 0.0f;
  // Inputs are zeroed only if the autopilot was steering. A mode refused while it was off
  // therefore leaves the pilot's own thrust and rotation untouched.
  steering_ = false;
}

// Switches mode, or falls back to OFF with a reason as the status when the mode lacks what it
// needs. Asking for the current mode does nothing at all, and params are then ignored too; use
// update_settings to tune a running mode.
void AutopilotSystem::set_mode(AutopilotMode mode, const vz::Variant& params) {
  if (mode == current_mode) return;
  // Must come before the switch: patrol reads patrol_radius from here, and a route can be supplied
  // in the same call through route_waypoints. Settings stay applied even if the mode is refused.
  update_settings(params);
  current_mode = mode;
  const bool in_scene = _ship_in_scene();
  const char* refusal = nullptr;
  switch (mode) {
    case AutopilotMode::OFF: status_ = "OFFLINE"; break;
    case AutopilotMode::PATROL: {
      // The patrol circles the place where the mode was switched on, so the origin has to be set
      // before the points are generated. Generation replaces any patrol_waypoints given in params.
      if (in_scene) origin_ = _ship_position();
      _generate_patrol_points();
      (*settings_)["patrol_current_waypoint"] = 0;
      status_ = fmt::format("PATROL: Waypoint 1/{}", _points("patrol_waypoints").size());
      break;
    }
    case AutopilotMode::FOLLOW:
      if (_target_gone()) refusal = "NO TARGET";
      else status_ = "FOLLOWING: " + _target_name();
      break;
    case AutopilotMode::HOLD_POSITION:
      if (in_scene) origin_ = _ship_position();
      status_ = "HOLDING POSITION";
      break;
    case AutopilotMode::ORBIT:
      if (_target_gone()) {
        refusal = "NO TARGET";
      } else {
        if (in_scene) {
          glm::vec3 off = _ship_position() - target.get()->get_global_position();
          // Starts the orbit at the ship's own bearing from the target, so it need not cross to
          // the far side first. A ship at offset (0, 0, 10) gets atan2(10, 0), a quarter turn.
          // Directly above or below there is no bearing, and the earlier angle is kept.
          if (off.x != 0.0f || off.z != 0.0f) orbit_angle_ = std::atan2(off.z, off.x);
        }
        status_ = "ORBITING: " + _target_name();
      }
      break;
    case AutopilotMode::WAYPOINT:
      if (!has_waypoint_) refusal = "NO WAYPOINT SET";
      else status_ = "NAVIGATING TO WAYPOINT";
      break;
    case AutopilotMode::ROUTE: {
      // Counted after update_settings, so it includes waypoints passed in params.
      size_t n = _points("route_waypoints").size();
      if (n == 0) {
        refusal = "NO ROUTE DEFINED";
      } else {
        (*settings_)["route_current_index"] = 0;
        status_ = fmt::format("ROUTE: Waypoint 1/{}", n);
      }
      break;
    }
    case AutopilotMode::EXPLORER:
      // Dropping the target makes the first step choose one at once instead of waiting for the
      // scan timer. The list of visited places starts empty on each entry to this mode.
      explorer_target_.reset();
      explorer_scan_timer_ = 0.0f;
      (*settings_)["explorer_visited"] = vz::Variant::array();
      status_ = "EXPLORER: Scanning...";
      break;
  }
  // A refusal turns the mode off before the steering decision below, so a failed switch from a
  // running mode also releases the controls.
  if (refusal) {
    current_mode = AutopilotMode::OFF;
    status_ = refusal;
  }
  if (current_mode == AutopilotMode::OFF)
    _stop_steering();
  else
    steering_ = true;
  // A copy, so a listener that changes the mode again during the signal cannot alter the value
  // being sent. The mode signal goes out before the status signal.
  const AutopilotMode result = current_mode;
  mode_changed.emit(result);
  status_updated.emit(status_);
}

// Does not change the mode. With a null target, a running follow or orbit notices the loss at its
// next step.
void AutopilotSystem::set_target(vz::Node3D* new_target) {
  target = new_target;
  target_changed.emit(new_target);
  _announce(target ? "TARGET: " + _target_name() : std::string("NO TARGET"));
}

std::string AutopilotSystem::_target_name() const {
  vz::Node3D* t = target.get();
  return t ? t->get_name() : "NONE";
}

// A target that still exists but has left the tree counts as gone, because its global position is
// no longer usable for steering.
bool AutopilotSystem::_target_gone() const {
  vz::Node3D* t = target.get();
  return !t || !t->is_inside_tree();
}

vz::Variant AutopilotSystem::get_status_summary() const {
  return vz::Variant{{"mode", static_cast<int>(current_mode)},
                     {"mode_name", mode_name(current_mode)},
                     {"status", status_},
                     {"target", _target_name()},
                     {"settings", *settings_}};
}

// --- nearby lists -------------------------------------------------------------------

std::vector<AutopilotSystem::Nearby> AutopilotSystem::get_nearby_targets(float max_distance) const {
  std::vector<Nearby> out;
  if (!_ship_in_scene()) return out;
  const glm::vec3 here = _ship_position();
  for (vz::Node* n : get_tree()->get_nodes_in_group("ships")) {
    auto* n3 = dynamic_cast<vz::Node3D*>(n);
    // The autopilot's own ship is in the scene too and would otherwise head the list at distance
    // 0.
    if (!n3 || n3 == ship.get() || !n3->is_inside_tree()) continue;
    float d = glm::length(n3->get_global_position() - here);
    if (d <= max_distance) out.push_back({n3, d, n3->get_name()});
  }
  // Nearest first; the stable sort keeps group order between equal distances, so the list does not
  // shuffle from call to call.
  std::stable_sort(out.begin(), out.end(), [](const Nearby& a, const Nearby& b) { return a.distance < b.distance; });
  return out;
}

std::vector<AutopilotSystem::Nearby> AutopilotSystem::get_nearby_orbitables(float max_distance) const {
  std::vector<Nearby> out;
  if (!_ship_in_scene()) return out;
  const glm::vec3 here = _ship_position();
  for (const char* group : {"planets", "stations"})
    for (vz::Node* n : get_tree()->get_nodes_in_group(group)) {
      auto* n3 = dynamic_cast<vz::Node3D*>(n);
      if (!n3 || !n3->is_inside_tree()) continue;
      float d = glm::length(n3->get_global_position() - here);
      if (d <= max_distance) out.push_back({n3, d, n3->get_name()});
    }
  std::stable_sort(out.begin(), out.end(), [](const Nearby& a, const Nearby& b) { return a.distance < b.distance; });
  return out;
}

// --- waypoint and route ---------------------------------------------------------------

void AutopilotSystem::set_waypoint(const glm::vec3& position) {
  // A point with NaN or infinity is ignored and the earlier waypoint stays in force.
  if (!finite_point(position)) return;
  waypoint_ = position;
  has_waypoint_ = true;
  if (current_mode == AutopilotMode::WAYPOINT) _announce("WAYPOINT: Navigating...");
}

void AutopilotSystem::clear_waypoint() {
  // The flag goes first, so listeners reached through set_mode already see the waypoint as gone.
  has_waypoint_ = false;
  waypoint_ = glm::vec3(0.0f);
  if (current_mode == AutopilotMode::WAYPOINT) set_mode(AutopilotMode::OFF);
}

void AutopilotSystem::add_route_waypoint(const glm::vec3& position) {
  // The route step rereads the list while flying, so a point added here extends a route in
  // progress.
  if (!finite_point(position)) return;
  (*settings_)["route_waypoints"].push_back(point_record(position));
}

void AutopilotSystem::clear_route() {
  (*settings_)["route_waypoints"] = vz::Variant::array();
  (*settings_)["route_current_index"] = 0;
  // Runs after the list is emptied; outside ROUTE mode the current mode carries on.
  if (current_mode == AutopilotMode::ROUTE) set_mode(AutopilotMode::OFF);
}

std::vector<glm::vec3> AutopilotSystem::get_route_waypoints() const { return _points("route_waypoints"); }

int AutopilotSystem::get_explored_count() const {
  auto it = settings_->find("explorer_visited");
  return it != settings_->end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

std::vector<std::string> AutopilotSystem::get_explored_locations() const {
  std::vector<std::string> out;
  auto it = settings_->find("explorer_visited");
  if (it == settings_->end() || !it->is_array()) return out;
  for (const vz::Variant& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// --- flying -----------------------------------------------------------------------------

void AutopilotSystem::_fly_to(const glm::vec3& point, float speed) {
  // Refuses a non-finite point, which would otherwise reach the ship as a NaN heading.
  if (!_ship_in_scene() || !finite_point(point)) return;
  BaseShip* s = ship.get();
  const glm::vec3 d = point - s->get_global_position();
  if (glm::length(d) < 1e-4f) return;  // already there: no heading to take
  const glm::vec3 dir = glm::normalize(d);
  // Heading 0 looks along -z and grows toward +x: direction (0, 0, -1) gives 0, and (1, 0, 0)
  // gives a quarter turn. Height plays no part in the heading but remains in the direction passed
  // on below.
  s->set_target_rotation(std::atan2(dir.x, -dir.z));
  s->apply_autopilot_input(dir, speed);
}

// Returns a substitute point that steers around obstacles and back from the edge. Pushes away from
// what is near are added to the unit heading toward the goal, and the sum gives the new direction.
// Needs the ship in the scene.
glm::vec3 AutopilotSystem::_avoid(const glm::vec3& point, const vz::Node* goal) const {
  const glm::vec3 here = _ship_position();
  const float range = _num("obstacle_avoidance_range");
  glm::vec3 push(0.0f);
  bool urgent = false;
  struct Group {
    const char* name;
    float fallback_radius;  // < 0: no radius, fixed safe distance
    float safe_scale, safe_add, band_scale, weight;
  };
  // Each group sets its safe distance and the band outside it where the push fades in. With a
  // range of 300, a planet of radius 100 is safe at 250 and is felt from 550; an asteroid of
  // radius 10 is safe at 40 and felt from 190; a structure is safe at 60 and felt from 180.
  const Group groups[] = {{"planets", 50.0f, 2.5f, 0.0f, 1.0f, 3.0f},
                          {"asteroids", 10.0f, 1.0f, 30.0f, 0.5f, 1.5f},
                          {"structures", -1.0f, 0.0f, 60.0f, 0.4f, 1.0f}};
  for (const Group& g : groups) {
    const float band = range * g.band_scale;
    for (vz::Node* n : get_tree()->get_nodes_in_group(g.name)) {
      auto* n3 = dynamic_cast<vz::Node3D*>(n);
      // The goal is exempt, or the ship could be pushed off the very body it is flying to: the
      // explorer arrives at twice a planet's radius, inside the safe distance of 2.5 radii.
      if (!n3 || n3 == ship.get() || n3 == goal || !n3->is_inside_tree()) continue;
      const float radius = g.fallback_radius < 0.0f ? 0.0f : meta_radius(n3, g.fallback_radius);
      const float safe = radius * g.safe_scale + g.safe_add;
      const glm::vec3 o = n3->get_global_position() - here;
      const float d = glm::length(o);
      // Written as a negated less-than so that a NaN distance is skipped as well. The band test
      // keeps a range of 0 from dividing by zero below.
      if (!(d < safe + band) || band <= 0.0f) continue;
      // Runs from 0 at the outer rim to 1 at the safe distance and closer. For the planet of
      // radius 100 at distance 400, it is 1 - 150 / 300 = 0.5, and the weight of 3 makes a push of
      // 1.5, stronger than the unit pull of the goal.
      const float u = std::clamp(1.0f - (d - safe) / band, 0.0f, 1.0f);
      if (u > 0.0f) {
        push -= unit(o) * u * g.weight;
        urgent = true;
      }
    }
  }
  const float inner = EDGE - EDGE_MARGIN;
  bool inside = true;
  // Only x and z are bounded. The push grows from 0 at 3700 to 2 at 4000 and goes on rising
  // beyond; on the negative side the difference is negative, so the same subtraction pushes back
  // toward the centre.
  for (int axis : {0, 2}) {
    if (here[axis] > inner) push[axis] -= (here[axis] - inner) / EDGE_MARGIN * 2.0f;
    if (here[axis] < -inner) push[axis] -= (here[axis] + inner) / EDGE_MARGIN * 2.0f;
    if (here[axis] > inner || here[axis] < -inner) inside = false;
  }
  // With nothing in the way, the exact point goes back without rounding from the normalizing
  // below.
  if (!urgent && inside) return point;
  const float dist = glm::length(point - here);
  const glm::vec3 dir = unit(unit(point - here) + push);
  // Heading and push have cancelled out, leaving no direction to prefer, so the ship keeps to the
  // straight course.
  if (dir == glm::vec3(0.0f)) return point;
  // Keeps the original distance, so only the direction differs from the goal. Callers test arrival
  // against the real goal, not this point.
  return here + dir * dist;
}

void AutopilotSystem::_process(double delta_d) {
  // Without steering_ the inputs are left alone, so manual flying is not overwritten while the
  // autopilot is off.
  if (!steering_ || current_mode == AutopilotMode::OFF || !_ship_in_scene()) return;
  // A non-finite delta would poison the orbit angle and the scan timer for good; as 0 it costs one
  // frame of progress.
  const float delta = std::isfinite(delta_d) ? static_cast<float>(delta_d) : 0.0f;
  // Each frame the mode decides the controls afresh.
  BaseShip* s = ship.get();
  // A step that gives no input, such as the frame on which a patrol point is reached, thus leaves
  // none behind from the frame before.
  s->input_thrust = s->input_rotation = 0.0f;
  switch (current_mode) {
    case AutopilotMode::OFF: break;
    case AutopilotMode::PATROL: _step_patrol(); break;
    case AutopilotMode::FOLLOW: _step_follow(); break;
    case AutopilotMode::HOLD_POSITION: _step_hold(); break;
    case AutopilotMode::ORBIT: _step_orbit(delta); break;
    case AutopilotMode::WAYPOINT: _step_waypoint(); break;
    case AutopilotMode::ROUTE: _step_route(); break;
    case AutopilotMode::EXPLORER: _step_explorer(delta); break;
  }
}

void AutopilotSystem::_generate_patrol_points() {
  vz::Random* rng = get_tree() ? &get_tree()->random() : nullptr;
  auto uniform = [&](double a, double b) { return rng ? rng->randf_range(a, b) : (a + b) * 0.5; };
  const int n = rng ? static_cast<int>(rng->randi_range(4, 8)) : 6;
  const float radius = _num("patrol_radius");
  std::vector<glm::vec3> points;
  for (int i = 0; i < n; ++i) {
    // The jitter cannot swap neighbours: eight points lie about 0.785 radians apart, and two
    // opposite jitters close at most 0.6 of that.
    const float angle = TWO_PI * static_cast<float>(i) / static_cast<float>(n) + static_cast<float>(uniform(-0.3, 0.3));
    const float dist = radius * static_cast<float>(uniform(0.5, 1.0));
    points.push_back(origin_ + glm::vec3(std::cos(angle) * dist, 0.0f, std::sin(angle) * dist));
  }
  _set_points("patrol_waypoints", points);
}

void AutopilotSystem::_step_patrol() {
  const std::vector<glm::vec3> points = _points("patrol_waypoints");
  if (points.empty()) return;
  // The index can also be written through settings, so it is wrapped into the list: 7 with five
  // points becomes 2.
  int index = _int("patrol_current_waypoint") % static_cast<int>(points.size());
  if (glm::length(points[index] - _ship_position()) < PATROL_ARRIVAL) {
    index = (index + 1) % static_cast<int>(points.size());
    (*settings_)["patrol_current_waypoint"] = index;
    _announce(fmt::format("PATROL: Waypoint {}/{}", index + 1, points.size()));
    return;
  }
  _fly_to(points[index], _num("patrol_speed"));
}

void AutopilotSystem::_handle_lost_target() {
  target_lost.emit();
  // Goes before the announcement because set_mode sets the status to OFFLINE, which would replace
  // the reason.
  set_mode(AutopilotMode::OFF);
  _announce("TARGET LOST");
}

// Keeps a gap around follow_distance with three bands. At a distance setting of 100, the ship
// closes in beyond 150, backs off under 50 and matches the target's motion between them, which
// avoids hunting back and forth around one exact distance.
void AutopilotSystem::_step_follow() {
  if (_target_gone()) {
    _handle_lost_target();
    return;
  }
  vz::Node3D* t = target.get();
  const float f = _num("follow_distance");
  const glm::vec3 here = _ship_position();
  const glm::vec3 to = t->get_global_position() - here;
  const float d = glm::length(to);
  const glm::vec3 u = unit(to);
  const std::string name = _target_name();
  if (d > 1.5f * f) {
    // Aims short of the target by the follow distance: from 400 away with a setting of 100, the
    // point lies 300 ahead.
    _fly_to(t->get_global_position() - u * f, _num("follow_speed"));
    _announce(fmt::format("FOLLOWING: {} ({:.0f}m)", name, d));
  } else if (d < 0.5f * f) {
    // A point 50 behind the ship only sets the direction of retreat, at half the follow speed. If
    // both positions coincide, u is zero and _fly_to does nothing.
    _fly_to(here - u * 50.0f, _num("follow_speed") * 0.5f);
    _announce(fmt::format("FOLLOWING: {} (adjusting)", name));
  } else {
    if (auto* other = dynamic_cast<BaseShip*>(t)) {
      const glm::vec3 v = other->get_ship_velocity();
      const float max_speed = ship.get()->get_max_speed();
      // The target's speed becomes a fraction of this ship's maximum: 150 against a maximum of 300
      // asks for 0.5. The checks prevent normalizing a zero velocity and dividing by zero. A
      // target that is not a BaseShip gets no input in this band.
      if (glm::length(v) > 1e-4f && max_speed > 0.0f)
        ship.get()->apply_autopilot_input(glm::normalize(v), glm::length(v) / max_speed);
    }
    _announce(fmt::format("FOLLOWING: {} (OK)", name));
  }
}

void AutopilotSystem::_step_hold() {
  const float d = glm::length(origin_ - _ship_position());
  if (d > _num("hold_tolerance")) {
    _fly_to(origin_, 0.3f);
    _announce(fmt::format("HOLDING: Adjusting ({:.0f}m)", d));
  } else {
    ship.get()->apply_autopilot_input(glm::vec3(0.0f), 0.0f);
    _announce("HOLDING: Stable");
  }
}

// Moves a point around the target by elapsed time and lets the ship chase it. The centre is read
// each frame, so the circle travels with a moving target.
void AutopilotSystem::_step_orbit(float delta) {
  if (_target_gone()) {
    _handle_lost_target();
    return;
  }
  float r = _num("orbit_radius");
  if (!(r >= 1.0f)) r = DEFAULT_ORBIT_RADIUS;  // no infinite angular speed
  // Angular speed is linear speed over radius: 0.3 of a maximum of 200 at radius 200 gives 0.3
  // radians per second.
  float omega = _num("orbit_speed") * ship.get()->get_max_speed() / r;
  if (!_flag("orbit_clockwise")) omega = -omega;
  // fmod keeps the sign and bounds the angle within one turn either way, so float precision does
  // not fade over a long orbit.
  orbit_angle_ = std::fmod(orbit_angle_ + omega * delta, TWO_PI);
  const glm::vec3 centre = target.get()->get_global_position();
  _fly_to(centre + glm::vec3(std::cos(orbit_angle_) * r, 0.0f, std::sin(orbit_angle_) * r), _num("orbit_speed"));
  _announce(fmt::format("ORBITING: {} (r={:.0f}m)", _target_name(), r));
}

void AutopilotSystem::_step_waypoint() {
  if (!has_waypoint_) {
    set_mode(AutopilotMode::OFF);
    return;
  }
  const float d = glm::length(waypoint_ - _ship_position());
  if (d < _num("waypoint_arrival_threshold")) {
    destination_reached.emit();
    // The waypoint is used up on arrival; entering this mode again needs a new set_waypoint.
    has_waypoint_ = false;
    _announce("WAYPOINT: Arrived");
    set_mode(AutopilotMode::OFF);
    return;
  }
  glm::vec3 nav = _flag("obstacle_avoidance_enabled") ? _avoid(waypoint_) : waypoint_;
  _fly_to(nav, _num("waypoint_speed"));
  _announce(fmt::format("WAYPOINT: {:.0f}m", d));
}

void AutopilotSystem::_step_route() {
  const std::vector<glm::vec3> route = _points("route_waypoints");
  if (route.empty()) {
    set_mode(AutopilotMode::OFF);
    return;
  }
  // The list may have been replaced by a shorter one, or the index set too high, so the last
  // waypoint is the limit.
  int index = std::min(_int("route_current_index"), static_cast<int>(route.size()) - 1);
  const float d = glm::length(route[index] - _ship_position());
  if (d < _num("waypoint_arrival_threshold")) {
    int next = index + 1;
    // With three waypoints, reaching index 2 gives 3: a looping route goes back to 0, and any
    // other finishes and switches off.
    if (next >= static_cast<int>(route.size())) {
      if (_flag("route_loop")) {
        next = 0;
      } else {
        destination_reached.emit();
        _announce("ROUTE: Complete");
        set_mode(AutopilotMode::OFF);
        return;
      }
    }
    (*settings_)["route_current_index"] = next;
    _announce(fmt::format("ROUTE: Waypoint {}/{}", next + 1, route.size()));
    return;
  }
  glm::vec3 nav = _flag("obstacle_avoidance_enabled") ? _avoid(route[index]) : route[index];
  _fly_to(nav, _num("waypoint_speed"));
  _announce(fmt::format("ROUTE: WP{} ({:.0f}m)", index + 1, d));
}

// Prefers the nearest unvisited planet or station within scan range. Failing that, it takes the
// nearest one of all, visited or not and at whatever distance, so the ship keeps a goal while such
// a body exists.
void AutopilotSystem::_choose_explorer_target() {
  const glm::vec3 here = _ship_position();
  const float range = _num("explorer_scan_range");
  const std::vector<std::string> visited = get_explored_locations();
  vz::Node3D* best_new = nullptr;
  vz::Node3D* best_any = nullptr;
  float d_new = 0.0f, d_any = 0.0f;
  for (const char* group : {"planets", "stations"})
    for (vz::Node* n : get_tree()->get_nodes_in_group(group)) {
      auto* n3 = dynamic_cast<vz::Node3D*>(n);
      if (!n3 || !n3->is_inside_tree()) continue;
      const float d = glm::length(n3->get_global_position() - here);
      if (!best_any || d < d_any) {
        best_any = n3;
        d_any = d;
      }
      // Places are remembered by name, so two bodies sharing a name count as one discovery.
      const bool seen = std::find(visited.begin(), visited.end(), n3->get_name()) != visited.end();
      if (!seen && d < range && (!best_new || d < d_new)) {
        best_new = n3;
        d_new = d;
      }
    }
  explorer_target_ = best_new ? best_new : best_any;
}

void AutopilotSystem::_step_explorer(float delta) {
  explorer_scan_timer_ += delta;
  // The periodic scan may replace a target in mid-flight if another has become nearer; a lost or
  // reached target triggers a choice without waiting.
  if (explorer_scan_timer_ >= EXPLORER_SCAN_INTERVAL || !explorer_target_) {
    explorer_scan_timer_ = 0.0f;
    _choose_explorer_target();
  }
  vz::Node3D* t = explorer_target_.get();
  if (!t || !t->is_inside_tree()) {
    explorer_target_.reset();
    _announce("EXPLORER: Scanning...");
    return;
  }
  float arrival = 150.0f;
  // Scales with the planet so that arrival happens clear of its body: a radius of 100, also the
  // fallback, gives 200. Other targets use the fixed 150.
  if (t->is_in_group("planets")) arrival = 2.0f * meta_radius(t, 100.0f);
  const float d = glm::length(t->get_global_position() - _ship_position());
  const std::string name = t->get_name();
  if (d < arrival) {
    std::vector<std::string> visited = get_explored_locations();
    // A place revisited through the nearest-of-all fallback is neither listed twice nor announced
    // again.
    if (std::find(visited.begin(), visited.end(), name) == visited.end()) {
      (*settings_)["explorer_visited"].push_back(name);
      _announce("EXPLORER: Discovered " + name);
    }
    explorer_target_.reset();
    return;
  }
  // Passes the target as the goal, so that _avoid does not push the ship away from it.
  glm::vec3 nav = _flag("obstacle_avoidance_enabled") ? _avoid(t->get_global_position(), t) : t->get_global_position();
  _fly_to(nav, _num("explorer_speed"));
  _announce(fmt::format("EXPLORER: {} ({:.0f}m)", name, d));
}

}  // namespace game
