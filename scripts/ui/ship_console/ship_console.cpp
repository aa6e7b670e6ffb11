/*
 * Builds the console's controls in code, binds them to a ship and then drives them from input,
 * signals and the frame tick. Construction makes the columns and overlays, `_ready` connects the
 * console's own button and timer, and `bind` looks up the ship's systems before it passes them to
 * the panels in the slots. Severity arrives from two signals into `current_severity`, from which
 * the alarm, sparks, flicker and tint are derived. Fades and flicker share `console_modulate_`,
 * whose alpha is copied to the child controls.
 */
#include "scripts/ui/ship_console/ship_console.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/audio/audio_player.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/particles_2d.h"
#include "engine/ui/style_box.h"
#include "engine/ui/vbox_container.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/ui/components/metal_panel_style.h"
#include "scripts/ui/components/tachometer.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/ship_console/base_ship_console.h"
#include "scripts/ui/ship_console/console_panel.h"
#include "scripts/ui/ship_console/console_ship.h"
#include "scripts/ui/ship_console/initialization_panel.h"
#include "scripts/ui/ship_console/scanline_overlay.h"

namespace game {

namespace {

constexpr float MARGIN = 16.0f;
constexpr float TOP_BAR = 40.0f;
constexpr float ALERT_BAR = 28.0f;

// Gives null for a missing ship, a missing child or a child of another type, so callers need a
// single null test. The `false` keeps the search to direct children.
template <class T>
T* child_of(vz::Node* ship, const char* name) {
  return ship ? dynamic_cast<T*>(ship->find_child(name, false)) : nullptr;
}

// Outside a scene tree there is no random source, and the lower bound is returned instead.
double random_range(vz::Node* n, double from, double to) {
  vz::SceneTree* t = n->get_tree();
  return t ? t->random().randf_range(from, to) : from;
}

}  // namespace

ShipConsole::ShipConsole() : vz::CanvasLayer("ShipConsole") {
  set_process_input(true);
  layer = LAYER;
  build();
}

ShipConsole::~ShipConsole() = default;

// Runs from the constructor, so the named nodes exist before a scene places flight panels in the
// columns. The names matter: `column`, `panel_at` and the slot paths find the nodes by them.
void ShipConsole::build() {
  auto background = std::make_unique<vz::ColorRect>("Background");
  background->full_rect = true;
  background->color = {0.02f, 0.025f, 0.035f, 0.88f};
  add_child(std::move(background));

  auto main = std::make_unique<vz::HBoxContainer>("MainPanel");
  main->add_theme_constant_override("separation", 12);
  main->mouse_filter = vz::Control::MouseFilter::PASS;
  for (const char* name : {"LeftPanel", "CenterPanel", "RightPanel"}) {
    auto col = std::make_unique<vz::VBoxContainer>(name);
    col->add_theme_constant_override("separation", 10);
    col->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
    // The centre carries the checklist and the command line: give it room.
    col->size_flags_stretch_ratio = std::string(name) == "CenterPanel" ? 1.4f : 1.0f;
    col->mouse_filter = vz::Control::MouseFilter::PASS;
    main->add_child(std::move(col));
  }
  main_panel_ = add_child(std::move(main));

  auto scan = std::make_unique<ScanlineOverlay>();
  scanlines_ = add_child(std::move(scan));

  auto tint = std::make_unique<vz::ColorRect>("DamageOverlay");
  tint->full_rect = true;
  tint->mouse_filter = vz::Control::MouseFilter::IGNORE;
  // Starts fully transparent. `update_tint` later changes just the alpha and keeps the red.
  tint->color = {1.0f, 0.0f, 0.0f, 0.0f};
  damage_overlay_ = add_child(std::move(tint));

  auto effects = std::make_unique<vz::Control>("FailureEffects");
  effects->full_rect = true;
  effects->mouse_filter = vz::Control::MouseFilter::IGNORE;
  auto sparks = std::make_unique<vz::Particles2D>("SparkParticles");
  sparks->full_rect = true;
  sparks->lifetime = 0.7f;
  sparks->direction = {0.0f, -1.0f};
  sparks->spread_degrees = 120.0f;
  sparks_ = effects->add_child(std::move(sparks));
  auto flicker = std::make_unique<vz::Timer>("FlickerTimer");
  // One shot, because the wait differs each time: `_on_flicker_timeout` starts the timer again
  // with a new random delay.
  flicker->one_shot = true;
  flicker_timer_ = effects->add_child(std::move(flicker));
  add_child(std::move(effects));

  alarm_player_ = add_child(std::make_unique<vz::AudioPlayer>("AlarmPlayer"));

  auto title = std::make_unique<vz::Label>("Title", "COCKPIT CONSOLE");
  title->font_size = 18;
  title->font_color = MetalPanelStyle::panel("text_engraved");
  title->position = {MARGIN, 10.0f};
  add_child(std::move(title));

  auto bar = std::make_unique<vz::HBoxContainer>("AlertBar");
  bar->add_theme_constant_override("separation", 16);
  bar->mouse_filter = vz::Control::MouseFilter::IGNORE;
  alert_bar_ = add_child(std::move(bar));

  auto close = std::make_unique<vz::Button>("CloseButton", "CLOSE");
  close->size = {90.0f, 28.0f};
  close->focus_mode = vz::Control::FocusMode::NONE;
  close->font_size = 13;
  auto raised = MetalPanelStyle::create_raised_stylebox();
  close->add_theme_stylebox_override("normal", raised);
  // A copy, so that the highlight colour does not leak into the normal style, which shares
  // `raised`.
  auto hover = std::make_shared<vz::StyleBox>(*raised);
  hover->bg_color = MetalPanelStyle::panel("highlight");
  close->add_theme_stylebox_override("hover", hover);
  close->add_theme_stylebox_override("pressed", MetalPanelStyle::create_recessed_stylebox());
  close_button_ = add_child(std::move(close));
}

// Puts the console into its closed state and connects its own controls. The zero alpha matches
// what `open_console` fades in from.
void ShipConsole::_ready() {
  visible = false;
  is_open = false;
  if (auto* tint = damage_overlay_.get()) tint->color = {1.0f, 0.0f, 0.0f, 0.0f};
  if (auto* s = sparks_.get()) s->emitting = false;
  if (auto* b = close_button_.get()) b->pressed.connect(this, [this] { close_console(); });
  if (auto* t = flicker_timer_.get()) t->timeout.connect(this, [this] { _on_flicker_timeout(); });
  set_console_modulate(vz::Color(1.0f, 1.0f, 1.0f, 0.0f));
  layout();
}

vz::VBoxContainer* ShipConsole::column(const std::string& name) const {
  vz::HBoxContainer* main = main_panel_.get();
  return main ? dynamic_cast<vz::VBoxContainer*>(main->find_child(name, false)) : nullptr;
}

vz::Control* ShipConsole::panel_at(const std::string& path) const { return get_node_as<vz::Control>(path); }

// --- binding ---------------------------------------------------------------------------

void ShipConsole::initialize(BaseShip* player_ship) { bind(std::make_unique<BaseShipConsole>(player_ship)); }

// Takes ownership of the ship view and works in a fixed order: systems first, then the checklist
// and tachometer, and last the slot panels, which receive pointers to the systems found. Call it
// once per console, as each call adds another checklist and tachometer. A null ship is accepted
// and leaves the system handles empty.
void ShipConsole::bind(std::unique_ptr<ConsoleShip> ship) {
  ship_ = std::move(ship);
  vz::Node* node = ship_ ? ship_->ship_node() : nullptr;

  // A null `node` is fine here, since `child_of` turns it into an empty handle.
  engine_system = child_of<EngineSystem>(node, "EngineSystem");
  structural_system = child_of<StructuralSystem>(node, "StructuralSystem");
  alert_system = child_of<AlertSystem>(node, "AlertSystem");
  autopilot_system = child_of<AutopilotSystem>(node, "AutopilotSystem");
  script_manager = child_of<ShipScriptManager>(node, "ShipScriptManager");
  if (StructuralSystem* hull = structural_system.get())
    hull->structural_warning.connect(this, [this](Severity s) { _on_structural_warning(s); });
  if (AlertSystem* alerts = alert_system.get()) {
    alerts->alert_triggered.connect(this, [this](const AlertSystem::AlertRef& a) { _on_alert_triggered(a); });
    alerts->severity_changed.connect(this, [this](AlertSystem::AlertSeverity s) { _on_alert_severity_changed(s); });
  }

  auto panel = std::make_unique<InitializationPanel>();
  vz::Node* centre = get_node("MainPanel/CenterPanel");
  // If the scene has removed the centre column, the checklist goes on the console itself, so the
  // pointer is set either way.
  initialization_panel = (centre ? centre : this)->add_child(std::move(panel));
  // This tests whether the ship can report a docking state, not whether it is docked. A ship that
  // answers false is still wired up, and `apply_docked_layout` decides from the value whether the
  // checklist shows.
  if (ship_ && ship_->is_ship_docked()) {
    if (ShipInitializationSystem* init = ship_->init_system()) initialization_panel->set_init_system(init);
    if (auto data = ship_->ship_systems_data()) initialization_panel->set_ship_systems(data);
    initialization_panel->undock_requested.connect(this, [this] { _on_undock_requested(); });
  }
  apply_docked_layout();

  auto tach = std::make_unique<Tachometer>("Tachometer");
  tach->gauge_label = "RPM";
  tach->max_rpm = 10000.0f;
  tach->redline_rpm = 8500.0f;
  vz::Node* engine_panel = get_node("MainPanel/LeftPanel/EnginePanel");
  tachometer_display = (engine_panel ? engine_panel : this)->add_child(std::move(tach));
  // Clearing the remembered ceiling makes the fit below look at this ship afresh. A ceiling of 0
  // counts as unchanged and leaves the dial at 10000 with the redline at 8500.
  tach_ceiling_ = 0.0f;
  fit_tachometer_to_ship();

  // Without a ship the slot panels stay unbound, though the checklist and tachometer already
  // exist.
  if (!ship_) return;
  ConsoleBinding b;
  b.console = this;
  b.ship = ship_.get();
  b.base_ship = ship_->base_ship();
  b.engine_system = engine_system.get();
  b.structural_system = structural_system.get();
  b.alert_system = alert_system.get();
  b.autopilot_system = autopilot_system.get();
  b.script_manager = script_manager.get();
  // An empty slot, or a node that does not implement ConsolePanel, is passed over.
  for (const PanelSlot& slot : PANEL_SLOTS)
    if (auto* p = dynamic_cast<ConsolePanel*>(get_node(slot.path))) p->bind_console(b);
}

// Read afresh for each command, so a system that has gone since binding shows up as null. The ship
// is withheld as well once its node is gone, even though `ship_` still holds the view.
ConsoleTargets ShipConsole::targets() const {
  ConsoleTargets t;
  t.ship = ship_ && ship_->ship_node() ? ship_.get() : nullptr;
  t.engine_system = engine_system.get();
  t.structural_system = structural_system.get();
  t.alert_system = alert_system.get();
  t.autopilot_system = autopilot_system.get();
  t.script_manager = script_manager.get();
  return t;
}

std::string ShipConsole::execute_command(const std::string& command) {
  return ConsoleCommands::execute(targets(), command);
}

// --- opening and closing -----------------------------------------------------------------

void ShipConsole::set_console_modulate(vz::Color c) {
  // The colour is remembered here because the fades and the flicker read their starting alpha back
  // from it.
  console_modulate_ = c;
  // The colour is applied child by child; children that are not controls, such as the alarm
  // player, are skipped.
  for (vz::Node* n : get_children())
    if (auto* control = dynamic_cast<vz::Control*>(n)) control->modulate = c;
}

// Calling it while open does nothing, so the sound and fade do not restart. Panels are refreshed
// before the fade begins, which means they appear with current values.
void ShipConsole::open_console() {
  if (is_open) return;
  is_open = true;
  visible = true;
  add_to_group(OPEN_GROUP);
  for (const PanelSlot& slot : PANEL_SLOTS) {
    // The command line is the one slot left out of the refresh.
    if (std::string_view(slot.path).ends_with("CommandInput")) continue;
    if (auto* p = dynamic_cast<ConsolePanel*>(get_node(slot.path))) p->refresh();
  }
  play_ui_sound(this, "console_open");
  // An unfinished closing fade must stop first, or two tweens would write the alpha in turn.
  if (fade_tween_) fade_tween_->kill();
  // Opening starts from zero even if a closing fade had reached only 0.6. Closing, by contrast,
  // starts from the current alpha.
  set_console_modulate({console_modulate_.r, console_modulate_.g, console_modulate_.b, 0.0f});
  fade_tween_ = create_tween();
  // With no tween to run the fade, the console goes straight to full opacity.
  if (!fade_tween_) {
    set_console_modulate(vz::Color(1.0f));
    return;
  }
  fade_tween_->tween_method<float>(
      [this](float a) { set_console_modulate({console_modulate_.r, console_modulate_.g, console_modulate_.b, a}); },
      0.0f, 1.0f, FADE_IN);
}

// `is_open` drops at once, while `visible` stays true until the fade ends. `console_closed` is
// emitted as the fade starts, so listeners must not take it to mean that the console has left the
// screen.
void ShipConsole::close_console() {
  if (!is_open) return;
  is_open = false;
  remove_from_group(OPEN_GROUP);
  play_ui_sound(this, "console_close");
  if (fade_tween_) fade_tween_->kill();
  fade_tween_ = create_tween();
  if (!fade_tween_) {
    visible = false;
  } else {
    fade_tween_->tween_method<float>(
        [this](float a) { set_console_modulate({console_modulate_.r, console_modulate_.g, console_modulate_.b, a}); },
        console_modulate_.a, 0.0f, FADE_OUT);
    fade_tween_->tween_callback([this] {
      // Checked again when the fade ends, so that a console opened in the meantime is not hidden.
      if (!is_open) visible = false;
    });
  }
  console_closed.emit();
}

void ShipConsole::toggle_console() {
  if (is_open)
    close_console();
  else
    open_console();
}

// Releases and key repeats are ignored; otherwise holding the toggle key would flip the console
// over and over. "ui_cancel" is claimed only while open, which leaves it to other handlers when
// the console is closed.
void ShipConsole::_input(vz::InputEvent& e) {
  vz::SceneTree* tree = get_tree();
  if (!tree || !e.pressed || e.echo) return;
  vz::Input& in = tree->input();
  if (in.is_action_event(e, "toggle_console")) {
    e.handled = true;
    toggle_console();
  } else if (is_open && in.is_action_event(e, "ui_cancel")) {
    e.handled = true;
    close_console();
  }
}

// --- every frame -----------------------------------------------------------------------

void ShipConsole::layout() {
  vz::HBoxContainer* main = main_panel_.get();
  // Used until the viewport reports a real size, so the sizes below do not turn negative.
  glm::vec2 view{1280.0f, 720.0f};
  if (main) {
    glm::vec2 v = main->get_viewport_size();
    if (v.x > 0.0f && v.y > 0.0f) view = v;
    main->position = {MARGIN, TOP_BAR};
    // At 1280 by 720 the columns get 1248 by 620: 720 less 40, 28 and 32. They end at y = 660, and
    // the alert bar starts at 720 - 28 - 8 = 684.
    main->size = {view.x - 2 * MARGIN, view.y - TOP_BAR - ALERT_BAR - 2 * MARGIN};
  }
  if (auto* bar = alert_bar_.get()) {
    bar->position = {MARGIN, view.y - ALERT_BAR - MARGIN * 0.5f};
    bar->size = {view.x - 2 * MARGIN, ALERT_BAR};
  }
  // The x comes from the button's own width: 1280 - 16 - 90 = 1174 in the default view.
  if (auto* close = close_button_.get()) close->position = {view.x - MARGIN - close->size.x, 6.0f};
  // Without an engine panel the tachometer sits on the console, at the
  // top of the left column.
  if (tachometer_display && tachometer_display->get_parent() == this)
    tachometer_display->position = {MARGIN + 8.0f, TOP_BAR + 8.0f};
}

// Layout, tachometer and docking state are kept up to date while the console is closed as well, so
// it opens in the right arrangement. The tint and scan lines are skipped until it is open.
void ShipConsole::_process(double delta) {
  layout();
  if (ship_ && ship_->ship_node()) {
    if (tachometer_display) {
      fit_tachometer_to_ship();
      // When the ship gives no reading, the dial keeps its last one.
      if (std::optional<float> rpm = ship_->get_engine_rpm()) tachometer_display->set_rpm(*rpm);
    }
    apply_docked_layout();
  }
  if (!is_open) return;
  update_tint(delta);
  if (ScanlineOverlay* scan = scanlines_.get()) {
    const double t = get_tree() ? get_tree()->get_time() * 1000.0 : 0.0;
    // One full spacing per second: a time of 12.25 gives 0.25. The wrap from 1 to 0 does not show,
    // because the pattern repeats after one spacing.
    scan->scroll_offset = static_cast<float>(std::fmod(t / 1000.0, 1.0));
    scan->queue_redraw();
  }
}

void ShipConsole::fit_tachometer_to_ship() {
  // The dial reads 10000 rpm; a ship whose engines turn faster gets a scale
  // that reaches its ceiling (whole 2000s) with the redline at the same share.
  if (!ship_ || !tachometer_display) return;
  // The ceiling is compared with the last one seen, so the per-frame call does no work until it
  // changes.
  const float ceiling = ship_->get_max_engine_rpm();
  if (ceiling == tach_ceiling_) return;
  tach_ceiling_ = ceiling;
  // A ceiling of 12300 is 6.15 steps of 2000, rounded up to 7, so the dial reaches 14000 and the
  // redline sits at 11900. Ceilings below 10000 keep the standard dial, and the cap at one million
  // keeps an extreme ceiling from stretching the scale without limit.
  const float dial = std::max(10000.0f, std::ceil(std::min(ceiling, 1.0e6f) / 2000.0f) * 2000.0f);
  if (dial == tachometer_display->max_rpm) return;
  tachometer_display->set_max_rpm(dial);
  tachometer_display->set_redline(dial * 0.85f);
}

// A ship that cannot tell whether it is docked is treated as flying. Visibility is set from the
// current state on each call, so it is harmless to run this every frame and again right after
// undocking.
void ShipConsole::apply_docked_layout() {
  if (!ship_) return;
  const bool docked = ship_->is_ship_docked().value_or(false);
  if (initialization_panel) initialization_panel->visible = docked;
  for (const char* path : {"MainPanel/LeftPanel/EnginePanel", "MainPanel/RightPanel/WeaponsPanel"})
    if (vz::Control* p = panel_at(path)) p->visible = !docked;
  // Docked, the checklist shares the centre column with the command line,
  // which then keeps only its own height so the whole checklist shows.
  if (vz::Control* p = panel_at("MainPanel/CenterPanel/CommandInput"))
    p->size_flags_vertical = docked ? vz::Control::SIZE_FILL : vz::Control::SIZE_EXPAND_FILL;
}

// The three higher severities set the alpha outright, while the default case fades whatever is
// left.
void ShipConsole::update_tint(double delta) {
  vz::ColorRect* tint = damage_overlay_.get();
  if (!tint) return;
  const double t = get_tree() ? get_tree()->get_time() * 1000.0 : 0.0;
  float a = tint->color.a;
  switch (current_severity) {
    case StructuralSystem::WARNING: a = 0.1f; break;
    // The sine is mapped from -1..1 to 0..1, so the alpha swings between 0.15 and 0.35, about once
    // every 1.6 seconds. The failure case swings between 0.25 and 0.55, about once every 0.9
    // seconds.
    case StructuralSystem::CRITICAL: a = 0.15f + 0.2f * static_cast<float>((std::sin(t / 250.0) + 1.0) / 2.0); break;
    case StructuralSystem::FAILURE: a = 0.25f + 0.3f * static_cast<float>((std::sin(t / 150.0) + 1.0) / 2.0); break;
    // Falls by 2 per second, so a tint of 0.35 is gone in under 0.2 seconds. The clamp stops the
    // alpha at zero.
    default: a = std::max(0.0f, a - 2.0f * static_cast<float>(delta)); break;
  }
  tint->color = {1.0f, 0.0f, 0.0f, a};
}

// --- severity, alarm and effects -----------------------------------------------------------

int ShipConsole::alarm_level_for(Severity severity) {
  // NONE and CAUTION both map to 0: a caution sounds no alarm.
  switch (severity) {
    case StructuralSystem::WARNING: return 1;
    case StructuralSystem::CRITICAL: return 2;
    case StructuralSystem::FAILURE: return 3;
    default: return 0;
  }
}

// Null means that no sound is requested; `set_alarm_level` tests for it.
const char* ShipConsole::alarm_sound(int level) {
  switch (level) {
    case 1: return "alarm_warning";
    case 2: return "alarm_critical";
    case 3: return "alarm_failure";
    default: return nullptr;
  }
}

void ShipConsole::_on_structural_warning(Severity severity) {
  current_severity = severity;
  apply_severity();
}

void ShipConsole::_on_alert_severity_changed(AlertSystem::AlertSeverity severity) {
  // The two scales share names and order.
  const auto mapped = static_cast<Severity>(std::clamp(static_cast<int>(severity), 0, 4));
  // An equal or lower level is dropped: a WARNING from the register changes nothing while the
  // console is at CRITICAL. A level held this way comes down through `_on_structural_warning`.
  if (mapped <= current_severity) return;
  current_severity = mapped;
  apply_severity();
}

// The two steps treat a repeated severity differently. The alarm ignores an unchanged level, while
// the effects are set again and the flicker timer gets a new delay.
void ShipConsole::apply_severity() {
  set_alarm_level(alarm_level_for(current_severity));
  set_failure_effects(current_severity);
}

void ShipConsole::set_alarm_level(int level) {
  // Without this test, a repeated warning would start the same alarm sound again.
  if (level == alarm_level) return;
  alarm_level = level;
  vz::AudioPlayer* player = alarm_player_.get();
  if (!player) return;
  player->stop();
  if (const char* sound = alarm_sound(level)) play_ui_sound(this, sound);
}

// Each case gives the spark amount and the range in seconds for the first flicker. FAILURE, for
// example, uses 50 sparks and a delay of 0.1 to 0.5. Zero sparks stands for "no effects" and also
// stops the timer.
void ShipConsole::set_failure_effects(Severity severity) {
  struct Effect {
    int sparks;
    double from, to;
  };
  Effect e{0, 0.0, 0.0};
  switch (severity) {
    case StructuralSystem::WARNING: e = {5, 2.0, 5.0}; break;
    case StructuralSystem::CRITICAL: e = {20, 0.5, 2.0}; break;
    case StructuralSystem::FAILURE: e = {50, 0.1, 0.5}; break;
    default: break;
  }
  if (vz::Particles2D* s = sparks_.get()) {
    // The amount is left alone when switching off; `emitting` alone ends the sparks.
    if (e.sparks > 0) s->amount = e.sparks;
    s->emitting = e.sparks > 0;
  }
  if (vz::Timer* t = flicker_timer_.get()) {
    if (e.sparks > 0)
      t->start(random_range(this, e.from, e.to));
    else
      t->stop();
  }
}

void ShipConsole::_on_flicker_timeout() {
  if (!is_open) return;
  const vz::Color keep = console_modulate_;
  // Dims to an alpha between 0.6 and 0.9. The colour from before the dip is kept in `keep`, so the
  // flicker can return to it.
  set_console_modulate({keep.r, keep.g, keep.b, 1.0f - static_cast<float>(random_range(this, 0.1, 0.4))});
  if (flicker_tween_) flicker_tween_->kill();
  flicker_tween_ = create_tween();
  if (flicker_tween_) {
    // The dip holds for 0.05 seconds and recovers in 0.02. That total of 0.07 is below the
    // shortest delay of 0.1, so one dip is normally over before the next begins.
    flicker_tween_->tween_interval(0.05);
    flicker_tween_->tween_method<float>(
        [this](float a) { set_console_modulate({console_modulate_.r, console_modulate_.g, console_modulate_.b, a}); },
        console_modulate_.a, keep.a, 0.02);
  } else {
    // With no tween to restore it, the dip is undone at once.
    set_console_modulate(keep);
  }
  if (current_severity >= StructuralSystem::WARNING)
    if (vz::Timer* t = flicker_timer_.get())
      t->start(random_range(this, 0.1, 3.0 - 0.5 * static_cast<int>(current_severity)));
}

// Adds a label for the alert that removes itself after about 5.5 seconds: 5 at full strength and
// 0.5 fading. An empty alert or a missing bar is ignored.
void ShipConsole::_on_alert_triggered(const AlertSystem::AlertRef& alert) {
  vz::HBoxContainer* bar = alert_bar_.get();
  if (!bar || !alert) return;
  auto label = std::make_unique<vz::Label>(
      "Alert", fmt::format("[{}] {}", AlertSystem::type_name(alert->type), plain_text(alert->message, 120)));
  label->font_size = 12;
  switch (alert->severity) {
    case AlertSystem::WARNING: label->font_color = {1.0f, 0.65f, 0.0f, 1.0f}; break;
    case AlertSystem::CRITICAL:
    case AlertSystem::FAILURE: label->font_color = {1.0f, 0.0f, 0.0f, 1.0f}; break;
    default: label->font_color = {1.0f, 1.0f, 0.0f, 1.0f}; break;
  }
  vz::Label* l = bar->add_child(std::move(label));
  // The tween is made by the label, not the console, because its callbacks hold the raw label
  // pointer.
  auto tween = l->create_tween();
  if (!tween) return;
  tween->tween_interval(ALERT_LABEL_TIME);
  // Works on the label's `self_modulate`, apart from the `modulate` that the console's own fade
  // writes on the bar.
  tween->tween_method<float>([l](float a) { l->self_modulate.a = a; }, 1.0f, 0.0f, ALERT_LABEL_FADE);
  tween->tween_callback([l] { l->queue_free(); });
}

// No ship, no answer and a plain refusal all end in the same refusal notice. On acceptance the
// layout is switched at once instead of on the next frame.
void ShipConsole::_on_undock_requested() {
  std::optional<bool> accepted = ship_ ? ship_->request_undock() : std::nullopt;
  if (accepted.value_or(false)) {
    apply_docked_layout();
    return;
  }
  if (initialization_panel) initialization_panel->show_undock_refused();
}

}  // namespace game
