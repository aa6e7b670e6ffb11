/*
 * Builds the autopilot page once in the constructor, including a hidden settings group for each
 * mode that has settings, and afterwards changes only visibility, texts, lists and pressed states.
 * A mode button runs press_mode, which shows the group, fills its target list, gathers the slider
 * values and passes them to set_mode. The autopilot's signals run the other way and reach the
 * buttons and status lines through _show_mode, which never calls set_mode, so the two paths cannot
 * loop. The autopilot is held by a reference that can become empty, so it is tested before use;
 * without one, a mode press only moves the buttons.
 */
#include "scripts/ui/ship_console/autopilot_panel.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/slider.h"
#include "engine/ui/spin_box.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/ship_console/panel_kit.h"

namespace game {

namespace {

using Mode = AutopilotSystem::AutopilotMode;

// Sets the order of the buttons in the two-column grid: OFF and PATROL share the first row, ROUTE
// and EXPLORER the last. A mode left out gets no button, and OFF must stay because the constructor
// dereferences its entry.
constexpr Mode MODES[] = {Mode::OFF,   Mode::PATROL,   Mode::FOLLOW, Mode::HOLD_POSITION,
                          Mode::ORBIT, Mode::WAYPOINT, Mode::ROUTE,  Mode::EXPLORER};
// list_targets returns a reference, so a mode whose list was never filled needs an empty vector
// that outlives the call.
const std::vector<vz::NodeRef<vz::Node3D>> NO_TARGETS;

// The parent owns the group; the returned pointer only observes it. It starts hidden and appears
// when _show_settings picks it.
vz::Control* group(vz::Node& parent, const std::string& name) {
  auto g = std::make_unique<vz::VBoxContainer>(name);
  g->add_theme_constant_override("separation", 2);
  g->visible = false;
  return parent.add_child(std::move(g));
}

// FOLLOW and ORBIT both use this node name. _fill_targets searches inside the mode's own group, so
// the two do not clash, but the name must match there.
vz::OptionButton* target_select(vz::Node& parent) {
  auto o = std::make_unique<vz::OptionButton>("TargetSelect");
  o->font_size = 11;
  return parent.add_child(std::move(o));
}

vz::SpinBox* coordinate(vz::Node& row, const std::string& caption, const std::string& name) {
  panel_kit::label(row, name + "Caption", caption, 11, panel_kit::GREY);
  auto s = std::make_unique<vz::SpinBox>(name);
  s->min_value = -10000.0;
  s->max_value = 10000.0;
  s->step = 10.0;
  s->set_value_no_signal(0.0);
  s->font_size = 11;
  s->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  return row.add_child(std::move(s));
}

// Zero can mean a missing slider as well as a slider standing at zero, so callers that must tell
// them apart ask has_slider first.
double slider_value(vz::Control* group, const char* name) {
  auto* s = group ? group->find_child_as<vz::Range>(name, true) : nullptr;
  return s ? s->get_value() : 0.0;
}

bool has_slider(vz::Control* group, const char* name) {
  return group && group->find_child_as<vz::Range>(name, true) != nullptr;
}

}  // namespace

AutopilotPanel::AutopilotPanel(std::string name) : vz::PanelContainer(std::move(name)) {
  box_ = panel_kit::frame(*this, "AUTOPILOT");

  auto select = std::make_unique<vz::GridContainer>("ModeSelect");
  select->columns = 2;
  select->add_theme_constant_override("h_separation", 3);
  select->add_theme_constant_override("v_separation", 3);
  auto* modes = box_->add_child(std::move(select));
  for (Mode m : MODES) {
    auto* b = panel_kit::button(*modes, fmt::format("Mode{}", static_cast<int>(m)), button_text(m), 11);
    b->toggle_mode = true;
    b->size_flags_horizontal = SIZE_EXPAND_FILL;
    // The mode is captured by value because the handler runs long after the loop variable is gone.
    b->pressed.connect(this, [this, m] { press_mode(m); });
    mode_button_map[m] = b;
  }
  // The page shows manual control until an autopilot reports its mode.
  mode_button_map[Mode::OFF]->set_pressed(true, false);

  auto* settings = box_->add_child(std::make_unique<vz::VBoxContainer>("Settings"));
  patrol_ = group(*settings, "PatrolSettings");
  panel_kit::slider_row(*patrol_, "Radius", "RadiusSlider", 100.0, 2000.0, 50.0, 500.0);
  // The slider works in percent, while _collect_settings sends a fraction: the initial 50 goes out
  // as 0.5.
  panel_kit::slider_row(*patrol_, "Speed %", "SpeedSlider", 10.0, 100.0, 5.0, 50.0);
  follow_ = group(*settings, "FollowSettings");
  panel_kit::slider_row(*follow_, "Distance", "DistanceSlider", 50.0, 500.0, 10.0, 100.0);
  // The list reports only a row index, so the mode is bound here to tell _on_target_chosen which
  // object list the index belongs to.
  target_select(*follow_)->item_selected.connect(this, [this](int i) { _on_target_chosen(Mode::FOLLOW, i); });
  orbit_ = group(*settings, "OrbitSettings");
  panel_kit::slider_row(*orbit_, "Radius", "RadiusSlider", 50.0, 1000.0, 10.0, 200.0);
  target_select(*orbit_)->item_selected.connect(this, [this](int i) { _on_target_chosen(Mode::ORBIT, i); });
  _build_own_groups(*settings);

  auto* status_box = box_->add_child(std::make_unique<vz::VBoxContainer>("StatusDisplay"));
  status_box->add_theme_constant_override("separation", 1);
  status_ = panel_kit::label(*status_box, "Status", "OFFLINE", 12, {0.6f, 0.8f, 1.0f, 1.0f});
  target_ = panel_kit::label(*status_box, "Target", "Target: NONE", 11, panel_kit::GREY);

  auto* disengage = panel_kit::button(*box_, "DisengageButton", "DISENGAGE", 12);
  disengage->add_theme_color_override("font_color", {1.0f, 0.45f, 0.35f, 1.0f});
  disengage->pressed.connect(this, [this] {
    if (!autopilot_system) return;
    autopilot_system->disengage();
    _click();
  });
}

// These groups differ in how their values reach the autopilot: waypoint and route act at once
// through their own buttons and check box, while the scan range is read only when EXPLORER is
// pressed.
void AutopilotPanel::_build_own_groups(vz::Node& settings) {
  waypoint_ = group(settings, "WaypointSettings");
  panel_kit::label(*waypoint_, "Caption", "Waypoint Navigation", 11, panel_kit::GREY);
  auto* coords = waypoint_->add_child(std::make_unique<vz::HBoxContainer>("Coordinates"));
  x_coord_ = coordinate(*coords, "X:", "XCoord");
  z_coord_ = coordinate(*coords, "Z:", "ZCoord");
  panel_kit::button(*waypoint_, "SetWaypointBtn", "SET WAYPOINT", 11)->pressed.connect(this, [this] {
    if (!autopilot_system) return;
    // The destination is stored before the mode changes, so WAYPOINT starts with the new point.
    // Height is fixed at zero: X 250 and Z -40 give (250, 0, -40).
    autopilot_system->set_waypoint(
        {static_cast<float>(x_coord_->get_value()), 0.0f, static_cast<float>(z_coord_->get_value())});
    // Storing the waypoint may run other code, so the reference is tested again before its second
    // use.
    if (!autopilot_system) return;
    autopilot_system->set_mode(Mode::WAYPOINT);
    _click();
  });

  route_ = group(settings, "RouteSettings");
  panel_kit::label(*route_, "Caption", "Route Navigation", 11, panel_kit::GREY);
  waypoint_count_ = panel_kit::label(*route_, "WaypointCount", "Waypoints: 0", 11);
  auto* buttons = route_->add_child(std::make_unique<vz::HBoxContainer>("RouteButtons"));
  auto* add = panel_kit::button(*buttons, "AddWaypointBtn", "ADD", 11);
  add->size_flags_horizontal = SIZE_EXPAND_FILL;
  add->pressed.connect(this, [this] {
    if (!autopilot_system) return;
    BaseShip* ship = autopilot_system->ship.get();
    // The point added is the ship's current global position, which has a meaning only while the
    // ship is in the tree. Otherwise nothing is added and no click sounds.
    if (!ship || !ship->is_inside_tree()) return;
    autopilot_system->add_route_waypoint(ship->get_global_position());
    _update_route_count();
    _click();
  });
  auto* clear = panel_kit::button(*buttons, "ClearRouteBtn", "CLEAR", 11);
  clear->size_flags_horizontal = SIZE_EXPAND_FILL;
  clear->pressed.connect(this, [this] {
    if (!autopilot_system) return;
    autopilot_system->clear_route();
    _update_route_count();
    _click();
  });
  auto loop = std::make_unique<vz::CheckBox>("LoopToggle", "Loop Route");
  loop->font_size = 11;
  // Checked before the handler is connected, so building the page sends nothing to an autopilot.
  loop->set_pressed(true, false);
  loop_toggle_ = route_->add_child(std::move(loop));
  loop_toggle_->toggled.connect(this, [this](bool on) {
    if (autopilot_system) autopilot_system->set_route_loop(on);
  });

  explorer_ = group(settings, "ExplorerSettings");
  panel_kit::label(*explorer_, "Caption", "Explorer Mode", 11, panel_kit::GREY);
  discovered_count_ = panel_kit::label(*explorer_, "DiscoveredCount", "Discovered: 0", 11);
  panel_kit::slider_row(*explorer_, "Scan Range:", "ScanRangeSlider", 500.0, 5000.0, 100.0, 2000.0);
}

// The switch has no default, which lets a compiler warn when a new mode lacks a caption. The empty
// string covers values outside the enumeration.
const char* AutopilotPanel::button_text(Mode mode) {
  switch (mode) {
    case Mode::OFF:
      return "MANUAL CONTROL";
    case Mode::PATROL:
      return "PATROL MODE";
    case Mode::FOLLOW:
      return "FOLLOW TARGET";
    case Mode::HOLD_POSITION:
      return "HOLD POSITION";
    case Mode::ORBIT:
      return "ORBIT OBJECT";
    case Mode::WAYPOINT:
      return "WAYPOINT NAV";
    case Mode::ROUTE:
      return "ROUTE FOLLOW";
    case Mode::EXPLORER:
      return "EXPLORER";
  }
  return "";
}

// Uses find because operator[] is not available on a const map and would insert a null button for
// an unknown mode.
vz::Button* AutopilotPanel::mode_button(Mode mode) const {
  auto it = mode_button_map.find(mode);
  return it == mode_button_map.end() ? nullptr : it->second;
}

// The signals report only later changes, so the closing refresh fetches the present state. A null
// system connects nothing and leaves the display as it was.
void AutopilotPanel::initialize(AutopilotSystem* system) {
  autopilot_system = system;
  if (system) {
    system->mode_changed.connect(this, [this](Mode m) { _show_mode(m); });
    system->status_updated.connect(this, [this](const std::string& s) { status_->text = s; });
    system->target_changed.connect(this, [this](vz::Node3D* t) {
      target_->text = fmt::format("Target: {}", t ? t->get_name() : std::string("None"));
    });
    // A freed target says nothing through target_changed; without this the
    // line would keep naming it.
    system->target_lost.connect(this, [this] { target_->text = "Target: None"; });
  }
  refresh();
}

// Keys absent from the summary fall back to an empty status, the target NONE and mode 0. Going
// through _show_mode means a refresh may refill a target list but never picks a target.
void AutopilotPanel::refresh() {
  if (!autopilot_system) return;
  const vz::Variant summary = autopilot_system->get_status_summary();
  status_->text = summary.value("status", std::string());
  target_->text = fmt::format("Target: {}", summary.value("target", std::string("NONE")));
  _show_mode(static_cast<Mode>(summary.value("mode", 0)));
}

// Passes false because this shows a mode the autopilot already has; choosing a target here would
// let a mere report change its state.
void AutopilotPanel::_show_mode(Mode mode) {
  for (auto& [m, b] : mode_button_map) b->set_pressed(m == mode, false);
  _show_settings(mode, false);
}

// OFF and HOLD_POSITION have no settings and yield null, which leaves every group hidden.
vz::Control* AutopilotPanel::_group_for(Mode mode) const {
  switch (mode) {
    case Mode::PATROL:
      return patrol_;
    case Mode::FOLLOW:
      return follow_;
    case Mode::ORBIT:
      return orbit_;
    case Mode::WAYPOINT:
      return waypoint_;
    case Mode::ROUTE:
      return route_;
    case Mode::EXPLORER:
      return explorer_;
    default:
      return nullptr;
  }
}

// At most one group is visible, since _show_settings hides all of them before showing one.
vz::Control* AutopilotPanel::get_visible_settings() const {
  for (vz::Control* g : {patrol_, follow_, orbit_, waypoint_, route_, explorer_})
    if (g->visible) return g;
  return nullptr;
}

// Lists and counters are read from the autopilot at the moment their group is shown; slider and
// coordinate values stay as the user left them.
void AutopilotPanel::_show_settings(Mode mode, bool pressed) {
  for (vz::Control* g : {patrol_, follow_, orbit_, waypoint_, route_, explorer_}) g->visible = false;
  if (vz::Control* g = _group_for(mode)) g->visible = true;
  if (mode == Mode::FOLLOW || mode == Mode::ORBIT) _fill_targets(mode, pressed);
  if (mode == Mode::ROUTE) _update_route_count();
  if (mode == Mode::EXPLORER) _update_discovered_count();
}

void AutopilotPanel::press_mode(Mode mode) {
  // The buttons act as one group whether or not an autopilot is bound.
  for (auto& [m, b] : mode_button_map) b->set_pressed(m == mode, false);
  if (!autopilot_system) return;
  // Must come before set_mode: filling the list for FOLLOW or ORBIT may set a target, which the
  // autopilot then already has when the mode starts.
  _show_settings(mode, true);
  // Choosing a target can run connected handlers, so the autopilot is tested again.
  if (!autopilot_system) return;
  autopilot_system->set_mode(mode, _collect_settings(mode));
  // Carries the mode that was pressed, not one read back from the autopilot.
  mode_changed.emit(mode);
}

// Returns only the keys of the given mode, and leaves a key out when its slider is missing instead
// of sending zero. PATROL at its initial values gives patrol_radius 500 and patrol_speed 0.5;
// modes without sliders give an empty object.
vz::Variant AutopilotPanel::_collect_settings(Mode mode) const {
  vz::Variant out = vz::Variant::object();
  switch (mode) {
    case Mode::PATROL:
      if (has_slider(patrol_, "RadiusSlider")) out["patrol_radius"] = slider_value(patrol_, "RadiusSlider");
      if (has_slider(patrol_, "SpeedSlider")) out["patrol_speed"] = slider_value(patrol_, "SpeedSlider") / 100.0;
      break;
    case Mode::FOLLOW:
      if (has_slider(follow_, "DistanceSlider")) out["follow_distance"] = slider_value(follow_, "DistanceSlider");
      break;
    case Mode::ORBIT:
      if (has_slider(orbit_, "RadiusSlider")) out["orbit_radius"] = slider_value(orbit_, "RadiusSlider");
      break;
    case Mode::EXPLORER:
      if (has_slider(explorer_, "ScanRangeSlider"))
        out["explorer_scan_range"] = slider_value(explorer_, "ScanRangeSlider");
      break;
    default:
      break;
  }
  return out;
}

// The reference points at the stored list, whose contents the next _fill_targets for the same mode
// replaces, so callers should not hold on to its elements.
const std::vector<vz::NodeRef<vz::Node3D>>& AutopilotPanel::list_targets(Mode mode) const {
  auto it = list_targets_.find(mode);
  return it == list_targets_.end() ? NO_TARGETS : it->second;
}

void AutopilotPanel::_fill_targets(Mode mode, bool choose) {
  vz::Control* g = _group_for(mode);
  auto* list = g ? g->find_child_as<vz::OptionButton>("TargetSelect") : nullptr;
  if (!list || !autopilot_system) return;
  const auto nearby =
      mode == Mode::FOLLOW ? autopilot_system->get_nearby_targets() : autopilot_system->get_nearby_orbitables();
  list->clear();
  // Rows and objects are cleared and filled together, so row i always stands for objects[i].
  // _on_target_chosen depends on that match.
  auto& objects = list_targets_[mode];
  objects.clear();
  int current = -1;
  for (const auto& n : nearby) {
    // The size before the append is the index this entry is about to get: a target found second
    // gives 1.
    if (n.node == autopilot_system->target.get()) current = static_cast<int>(objects.size());
    // Distances are rounded to whole metres, so 1234.6 reads as 1235m.
    list->add_item(fmt::format("{} ({:.0f}m)", n.name, n.distance), static_cast<int>(objects.size()));
    objects.emplace_back(n.node);
  }
  // Selecting the row only mirrors the target the autopilot already has, so set_target is not
  // called.
  if (current >= 0) {
    list->select(current);
  } else if (choose && !objects.empty()) {
    // A press of the mode takes the choice the list shows, the nearest,
    // when the autopilot's own target is not among the entries. Merely
    // showing the list (opening the console) changes no target.
    autopilot_system->set_target(objects.front().get());
  }
}

void AutopilotPanel::_on_target_chosen(Mode mode, int index) {
  if (!autopilot_system) return;
  const auto& objects = list_targets(mode);
  // Rejects an index with no matching object, including a negative one and any index while the
  // list is empty.
  if (index < 0 || index >= static_cast<int>(objects.size())) return;
  // An entry whose object has gone since the list was filled picks nothing.
  if (vz::Node3D* node = objects[static_cast<std::size_t>(index)].get()) autopilot_system->set_target(node);
}

// Takes the number from the autopilot's route instead of counting clicks, so it also fits a route
// changed elsewhere once the group is shown.
void AutopilotPanel::_update_route_count() {
  if (!autopilot_system) return;
  waypoint_count_->text = fmt::format("Waypoints: {}", autopilot_system->get_route_waypoints().size());
}

// Runs only when the EXPLORER group is shown, so the number is the count at that moment.
void AutopilotPanel::_update_discovered_count() {
  if (!autopilot_system) return;
  discovered_count_->text = fmt::format("Discovered: {}", autopilot_system->get_explored_count());
}

void AutopilotPanel::_click() { play_ui_sound(this, "ui_click"); }

}  // namespace game
