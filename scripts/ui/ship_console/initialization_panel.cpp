/*
 * Builds the start-up checklist in code and keeps it in step with the bound start-up system.
 * Control goes out through the on_ handlers, which check the system's state and then call it.
 * Progress comes back through the system's signals, whose _on_ handlers repaint the status line
 * and the stage rows. Whether the manual buttons can be pressed is polled every frame instead. The
 * widget pointers are null until _ready has built the tree, while a system or ship data may be
 * bound earlier, so the updating code tests them first.
 */
#include "scripts/ui/ship_console/initialization_panel.h"

#include <fmt/format.h>

#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/style_box.h"
#include "engine/ui/vbox_container.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/ui/components/metal_panel_style.h"
#include "scripts/ui/components/physical_toggle_switch.h"
#include "scripts/ui/components/push_button_control.h"

namespace game {

namespace {

struct StageInfo {
  const char* name;
  const char* description;
};
// Indexed by the integer value of InitStage, so the order here must follow that enum. A missing
// entry would still compile and leave null strings in its row.
constexpr StageInfo STAGES[ShipSystemsData::STAGE_COUNT] = {
    {"BASE SYSTEMS", "ECU, MCU Boot"},          {"PROPULSION", "Engines, Cooling"},
    {"WEAPONS", "Capacitors, Targeting"},       {"SHIELDS", "Generator, Emitters"},
    {"AUTOPILOT", "Nav Computer, INS"},
};

// The systems without which the ship may not leave the dock.
constexpr ShipSystemsData::SystemType GATE_SYSTEMS[] = {
    ShipSystemsData::SystemType::ECU, ShipSystemsData::SystemType::MCU, ShipSystemsData::SystemType::MAIN_ENGINE};

// Each call makes a new box. Rows can therefore be recoloured one at a time, which a shared box
// would not allow.
std::shared_ptr<vz::StyleBox> flat(vz::Color bg, float radius = 2.0f) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = bg;
  s->corner_radius = radius;
  s->content_margin = 0.0f;
  return s;
}

std::unique_ptr<vz::Label> text(const std::string& name, const std::string& t, int size, vz::Color color) {
  auto l = std::make_unique<vz::Label>(name, t);
  l->font_size = size;
  l->font_color = color;
  return l;
}

// Reads the colour back from the style the bar uses now, so there is no second copy to keep in
// step. A null bar or style gives Color(0.0f).
vz::Color fill_of(const vz::ProgressBar* bar) {
  const vz::StyleBox* s = bar ? bar->get_theme_stylebox("fill") : nullptr;
  return s ? s->bg_color : vz::Color(0.0f);
}

}  // namespace

// Only names the control. Its children are made in _ready, so the public widget pointers stay null
// until then.
InitializationPanel::InitializationPanel() : vz::Control("InitializationPanel") {}
InitializationPanel::~InitializationPanel() = default;

// The validity check comes before the lookup because the value is used directly as an array index.
// Stage value 1 gives PROPULSION, for example.
const char* InitializationPanel::stage_name(InitStage stage) {
  return ShipSystemsData::is_valid(stage) ? STAGES[static_cast<int>(stage)].name : "UNKNOWN";
}

ShipInitializationSystem* InitializationPanel::init_system() const { return init_system_.get(); }

void InitializationPanel::_ready() {
  size_flags_vertical = SIZE_EXPAND_FILL;
  build();
}

// Each widget is created as a unique_ptr and moved into its parent, which then owns it. The
// members keep plain pointers for later updates and must not delete them. Sections and rows appear
// in the order they are added to the column.
void InitializationPanel::build() {
  auto frame = std::make_unique<vz::PanelContainer>("Frame");
  frame->full_rect = true;
  auto frame_style = MetalPanelStyle::create_panel_stylebox();
  frame_style->content_margin = 10.0f;
  frame->add_theme_stylebox_override("panel", frame_style);
  auto scroll = std::make_unique<vz::ScrollContainer>("Scroll");
  scroll_ = scroll.get();
  auto column = std::make_unique<vz::VBoxContainer>("Column");
  column->add_theme_constant_override("separation", 8);
  column->size_flags_horizontal = SIZE_EXPAND_FILL;
  auto* col = column.get();

  auto heading = text("Heading", "=== SHIP INITIALIZATION ===", 16, MetalPanelStyle::panel("text_engraved"));
  heading->horizontal_alignment = vz::Label::Align::CENTER;
  col->add_child(std::move(heading));
  // Appends a title at the current end of the column, so each call has to come before the rows it
  // heads.
  auto section = [&](const char* title) {
    col->add_child(text(std::string("Section") + title, fmt::format("-- {} --", title), 12,
                        MetalPanelStyle::panel("text_engraved")));
  };

  section("POWER CONTROL");
  auto power_row = std::make_unique<vz::HBoxContainer>("PowerRow");
  power_row->add_theme_constant_override("separation", 24);
  // Room for the caption, which is wider than its switch.
  auto inset = std::make_unique<vz::Control>("Inset");
  inset->custom_minimum_size = {4.0f, 0.0f};
  inset->mouse_filter = MouseFilter::IGNORE;
  power_row->add_child(std::move(inset));
  auto master = std::make_unique<PhysicalToggleSwitch>("MasterPower");
  master->switch_label = "MASTER POWER";
  master->has_guard = true;
  master->guard_color = {0.8f, 0.2f, 0.15f, 1.0f};
  master->toggled.connect(this, [this](bool on) { on_master_power(on); });
  master_power_switch = power_row->add_child(std::move(master));
  auto autostart = std::make_unique<PushButtonControl>("AutoStart");
  autostart->button_label = "AUTO START";
  autostart->lit_color = {0.2f, 0.6f, 0.9f, 1.0f};
  autostart->momentary = true;
  autostart->button_size = 70.0f;
  // Stays hidden until the ship data says the ship can start by itself, which is checked at the
  // end of this method and in set_ship_systems.
  autostart->visible = false;
  autostart->pressed.connect(this, [this] { on_auto_start(); });
  auto_start_button = power_row->add_child(std::move(autostart));
  col->add_child(std::move(power_row));

  section("SYSTEM STATUS");
  auto status_row = std::make_unique<vz::HBoxContainer>("StatusRow");
  status_row->add_child(text("StatusCaption", "STATUS:", 13, MetalPanelStyle::panel("text_engraved")));
  auto status = text("Status", STANDBY_TEXT, 13, AMBER);
  status->size_flags_horizontal = SIZE_EXPAND_FILL;
  status_label = status_row->add_child(std::move(status));
  col->add_child(std::move(status_row));
  auto progress_row = std::make_unique<vz::HBoxContainer>("ProgressRow");
  progress_row->add_child(text("ProgressCaption", "PROGRESS:", 13, MetalPanelStyle::panel("text_engraved")));
  auto bar = std::make_unique<vz::ProgressBar>("Progress");
  bar->size_flags_horizontal = SIZE_EXPAND_FILL;
  bar->add_theme_stylebox_override("background", MetalPanelStyle::create_recessed_stylebox());
  bar->add_theme_stylebox_override("fill", flat(FILL_GREEN));
  progress_bar = progress_row->add_child(std::move(bar));
  col->add_child(std::move(progress_row));

  section("INITIALIZATION STAGES");
  for (int i = 0; i < ShipSystemsData::STAGE_COUNT; ++i) {
    StageRow& r = stage_indicators[i];
    // Node names count from 1 and the array from 0, so stage_indicators[0] belongs to Stage1 and
    // shows the number 1.
    auto line = std::make_unique<vz::HBoxContainer>(fmt::format("Stage{}", i + 1));
    line->add_theme_constant_override("separation", 8);
    auto badge = std::make_unique<vz::Panel>("Badge");
    badge->custom_minimum_size = {22.0f, 22.0f};
    badge->add_theme_stylebox_override("panel", MetalPanelStyle::create_raised_stylebox());
    auto number = text("Number", std::to_string(i + 1), 12, vz::Color(0.85f, 0.85f, 0.85f, 1.0f));
    number->position = {7.0f, 3.0f};
    r.badge_label = badge->add_child(std::move(number));
    r.badge = line->add_child(std::move(badge));
    auto led = std::make_unique<vz::Panel>("Led");
    led->custom_minimum_size = {14.0f, 14.0f};
    led->size_flags_vertical = SIZE_SHRINK_CENTER;
    led->add_theme_stylebox_override("panel", flat(DARK, 3.0f));
    r.led = line->add_child(std::move(led));
    auto names = std::make_unique<vz::VBoxContainer>("Names");
    // The common minimum width makes the bars of all rows start at the same place, as long as the
    // texts fit in it.
    names->custom_minimum_size = {150.0f, 0.0f};
    names->add_theme_constant_override("separation", 0);
    names->add_child(text("Name", STAGES[i].name, 12, vz::Color(0.85f, 0.85f, 0.85f, 1.0f)));
    names->add_child(text("Description", STAGES[i].description, 10, GREY));
    line->add_child(std::move(names));
    auto stage_bar = std::make_unique<vz::ProgressBar>("Progress");
    stage_bar->show_percentage = false;
    stage_bar->custom_minimum_size = {0.0f, 8.0f};
    stage_bar->size_flags_horizontal = SIZE_EXPAND_FILL;
    stage_bar->size_flags_vertical = SIZE_SHRINK_CENTER;
    stage_bar->add_theme_stylebox_override("background", MetalPanelStyle::create_recessed_stylebox());
    stage_bar->add_theme_stylebox_override("fill", flat(RUNNING_BLUE));
    r.progress = line->add_child(std::move(stage_bar));
    auto st = text("Status", "STANDBY", 11, GREY);
    // Keeps the bar beside it from changing width when the text goes from STANDBY to RUNNING,
    // READY or FAULT, provided the text fits.
    st->custom_minimum_size = {64.0f, 0.0f};
    // The status label is the last pointer of the row to be filled in. row_of relies on this: a
    // row with a status also has its led and progress bar.
    r.status = line->add_child(std::move(st));
    col->add_child(std::move(line));
  }

  section("ACTIONS");
  auto actions = std::make_unique<vz::HBoxContainer>("Actions");
  actions->add_theme_constant_override("separation", 6);
  // Makes a momentary button that calls the given member function. The function pointer is
  // captured by value because the connection outlives this lambda's arguments. The lambda itself
  // uses the actions row by reference, so it can be called only until that row is moved into the
  // column.
  auto button = [&](const char* name, const char* label, vz::Color face, vz::Color lit, void (InitializationPanel::*fn)()) {
    auto b = std::make_unique<PushButtonControl>(name);
    b->button_label = label;
    b->button_color = face;
    b->lit_color = lit;
    b->momentary = true;
    b->button_size = 70.0f;
    b->pressed.connect(this, [this, fn] { (this->*fn)(); });
    return actions->add_child(std::move(b));
  };
  skip_button = button("SkipStage", "SKIP STAGE", {0.5f, 0.4f, 0.1f, 1.0f}, {0.9f, 0.7f, 0.2f, 1.0f},
                       &InitializationPanel::on_skip_stage);
  next_stage_button = button("NextStage", "NEXT STAGE", {0.15f, 0.3f, 0.45f, 1.0f}, {0.3f, 0.6f, 0.9f, 1.0f},
                             &InitializationPanel::on_next_stage);
  backup_button = button("Backup", "BACKUP", {0.45f, 0.35f, 0.1f, 1.0f}, {0.9f, 0.7f, 0.2f, 1.0f},
                         &InitializationPanel::on_backup);
  retry_button = button("Retry", "RETRY", {0.45f, 0.15f, 0.1f, 1.0f}, {1.0f, 0.35f, 0.2f, 1.0f},
                        &InitializationPanel::on_retry);
  auto undock = std::make_unique<PhysicalToggleSwitch>("Undock");
  undock->switch_label = "UNDOCK";
  undock->has_guard = true;
  undock->guard_color = {0.15f, 0.6f, 0.25f, 1.0f};
  // Locked until _on_initialization_complete enables it.
  undock->disabled = true;
  undock->toggled.connect(this, [this](bool on) { on_undock(on); });
  undock_switch = actions->add_child(std::move(undock));
  actions_ = col->add_child(std::move(actions));

  scroll->add_child(std::move(column));
  frame->add_child(std::move(scroll));
  add_child(std::move(frame));

  // The starting state matters: refresh_manual_controls lights a button only when it finds it
  // DISABLED, so one left enabled here would never get its warning lamp or be scrolled into view.
  // SKIP STAGE is not polled and checks its conditions when pressed.
  for (PushButtonControl* b : {next_stage_button, backup_button, retry_button}) b->set_enabled(false);
  // Covers ship data that was set before the button existed, when set_ship_systems could not apply
  // it.
  if (ship_systems_) auto_start_button->visible = ship_systems_->auto_start_capable;
}

// --- binding ---------------------------------------------------------------------------

void InitializationPanel::set_init_system(ShipInitializationSystem* system) {
  init_system_ = system;
  // The signals are connected once per system, however often the same one is bound in a row.
  // listening_to_ is kept apart from init_system_ because unbinding with null clears only the
  // latter: binding A, null and A again connects A on the first call and returns here on the last.
  if (!system || listening_to_.get() == system) return;
  listening_to_ = system;
  system->stage_started.connect(this, [this](InitStage s) { _on_stage_started(s); });
  system->stage_completed.connect(this, [this](InitStage s) { _on_stage_completed(s); });
  system->system_initializing.connect(this, [this](SystemType s, float p) { _on_system_initializing(s, p); });
  system->system_failed.connect(this, [this](SystemType s) { _on_system_failed(s); });
  system->backup_activated.connect(this, [this](SystemType s) { _on_backup_activated(s); });
  system->initialization_complete.connect(this, [this] { _on_initialization_complete(); });
}

// May be called before or after the widgets are built. Without a button the data is just stored,
// and build reads it later.
void InitializationPanel::set_ship_systems(std::shared_ptr<ShipSystemsData> systems) {
  ship_systems_ = std::move(systems);
  if (ship_systems_ && auto_start_button) auto_start_button->visible = ship_systems_->auto_start_capable;
}

// --- controls --------------------------------------------------------------------------

void InitializationPanel::on_master_power(bool on) {
  ShipInitializationSystem* sys = init_system_.get();
  if (on) {
    // Written before the system is started, so that a stage text or fault signalled during that
    // call replaces this line and not the other way round.
    set_status("POWER ON - INITIALIZING...", POWER_GREEN);
    if (sys) sys->start_initialization();
    return;
  }
  // Switching off puts the panel back to standby first and aborts last, so anything the system
  // signals while aborting is shown on top of the cleared rows.
  set_status(STANDBY_TEXT, AMBER);
  if (progress_bar) progress_bar->set_value(0.0);
  reset_rows();
  if (sys) sys->abort_initialization();
}

// The request is emitted even when no system is bound. Listeners hear of it before the sequence
// starts.
void InitializationPanel::on_auto_start() {
  auto_start_requested.emit();
  if (ShipInitializationSystem* sys = init_system_.get()) sys->start_auto_sequence();
}

void InitializationPanel::on_skip_stage() {
  ShipInitializationSystem* sys = init_system_.get();
  if (!sys || !ship_systems_) return;
  // Read once before the skip, because the signal must carry the stage being left and the system's
  // current stage may have moved on afterwards. The ship data decides whether that stage can be
  // skipped; if not, nothing is emitted.
  const InitStage stage = sys->current_stage();
  if (!ship_systems_->can_skip_stage(stage)) return;
  stage_skip_requested.emit(stage);
  sys->skip_current_stage();
}

void InitializationPanel::on_next_stage() {
  ShipInitializationSystem* sys = init_system_.get();
  // Asked again although the button is enabled by the same test, since the lamp shows the answer
  // of the last frame and this method is public.
  if (!sys || !sys->can_advance_stage()) return;
  sys->advance_to_next_stage();
}

void InitializationPanel::on_backup() {
  ShipInitializationSystem* sys = init_system_.get();
  if (!sys || !sys->can_activate_backup()) return;
  // The dereference depends on the check above: can_activate_backup() must be true only while
  // there is a latest failed system. on_retry relies on can_retry() in the same way.
  const SystemType system = *sys->get_latest_failed_system();
  backup_activation_requested.emit(system);
  // Success reports itself through backup_activated; a failed backup is
  // a fresh system_failed.
  sys->activate_backup(system);
}

void InitializationPanel::on_retry() {
  ShipInitializationSystem* sys = init_system_.get();
  if (!sys || !sys->can_retry()) return;
  const SystemType system = *sys->get_latest_failed_system();
  sys->retry_failed_system(system);
  const std::string name = ShipSystemsData::get_system_name(system);
  // The outcome is read straight after the retry, so it has to be settled when that call returns.
  // Setting the text here also replaces a fault message signalled during the retry.
  if (sys->is_system_failed(system))
    set_status(fmt::format("RETRY {} FAILED - CHECK BACKUPS", name), FAULT_RED);
  else
    set_status(fmt::format("RETRY {} ONLINE", name), READY_GREEN);
}

void InitializationPanel::on_undock(bool on) {
  // Switching off asks for nothing, so putting the switch back in show_undock_refused cannot raise
  // another request.
  if (on) undock_requested.emit();
}

void InitializationPanel::show_undock_refused() {
  set_status("UNDOCK REFUSED", FAULT_RED);
  if (undock_switch) undock_switch->set_on(false);
}

// --- start-up signals ------------------------------------------------------------------

void InitializationPanel::_on_stage_started(InitStage stage) {
  // Stage values start at 0, so value 0 reads STAGE 1. Only the text changes; the colour stays as
  // the last set_status left it.
  set_status_text(fmt::format("STAGE {} INITIALIZING...", static_cast<int>(stage) + 1));
  if (!row_of(stage)) return;
  set_row(stage, RUNNING_BLUE, "RUNNING", RUNNING_BLUE);
  set_row_fill(stage, RUNNING_BLUE);
}

void InitializationPanel::_on_stage_completed(InitStage stage) {
  StageRow* r = row_of(stage);
  if (!r) return;
  set_row(stage, READY_GREEN, "READY", READY_GREEN);
  // Filled explicitly, as the bar otherwise keeps the value of the last progress signal, which
  // need not have been the full one.
  r->progress->set_value(100.0);
  set_row_fill(stage, DONE_GREEN);
}

// Both arguments are ignored. The signal only tells that something moved, and the figures are read
// from the system, which gives fractions: 0.4 becomes 40 on the bar.
void InitializationPanel::_on_system_initializing(SystemType, float) {
  ShipInitializationSystem* sys = init_system_.get();
  if (!sys) return;
  if (progress_bar) progress_bar->set_value(sys->get_total_progress() * 100.0);
  if (StageRow* r = row_of(sys->current_stage())) r->progress->set_value(sys->get_stage_progress() * 100.0);
}

// The signal names a system and not a stage, so the fault is shown on the row of the stage that is
// current at that moment. The row's bar keeps its value and fill.
void InitializationPanel::_on_system_failed(SystemType system) {
  set_status(fmt::format("{} FAULT - CHECK BACKUPS", ShipSystemsData::get_system_name(system)), FAULT_RED);
  ShipInitializationSystem* sys = init_system_.get();
  if (sys && row_of(sys->current_stage())) set_row(sys->current_stage(), ROW_FAULT_RED, "FAULT", ROW_FAULT_RED);
}

// Touches only the status line. A row marked FAULT stays so until its stage starts again or
// completes, or the rows are reset.
void InitializationPanel::_on_backup_activated(SystemType system) {
  set_status(fmt::format("BACKUP {} ONLINE", ShipSystemsData::get_system_name(system)), AMBER);
}

// The undock switch is enabled before the faults are looked at, so a failed core system changes
// the message and not the switch. The loop stops at the first failure in the order of
// GATE_SYSTEMS: with MCU and MAIN_ENGINE both failed, only MCU is named.
void InitializationPanel::_on_initialization_complete() {
  if (progress_bar) progress_bar->set_value(100.0);
  if (undock_switch) undock_switch->set_enabled(true);
  reveal_actions();
  // The undock gate will refuse a ship whose core systems failed: say so
  // now instead of promising a clear undock.
  if (ShipInitializationSystem* sys = init_system_.get())
    for (SystemType s : GATE_SYSTEMS)
      if (sys->is_system_failed(s)) {
        set_status(fmt::format("INIT COMPLETE - {} FAULT", ShipSystemsData::get_system_name(s)), FAULT_RED);
        return;
      }
  set_status("ALL SYSTEMS READY - CLEAR TO UNDOCK", READY_GREEN);
}

// --- rows and texts --------------------------------------------------------------------

InitializationPanel::StageRow* InitializationPanel::row_of(InitStage stage) {
  // Null stands for two cases, a stage outside the valid range and a row not built yet, so callers
  // need a single test before using the pointers.
  if (!ShipSystemsData::is_valid(stage)) return nullptr;
  StageRow& r = stage_indicators[static_cast<int>(stage)];
  return r.status ? &r : nullptr;
}

void InitializationPanel::set_row(InitStage stage, vz::Color led, const std::string& status, vz::Color status_color) {
  StageRow* r = row_of(stage);
  if (!r) return;
  // The lamp is a plain panel, so its colour is changed by overriding its style with a new box.
  r->led->add_theme_stylebox_override("panel", flat(led, 3.0f));
  r->status->text = status;
  r->status->font_color = status_color;
}

void InitializationPanel::set_row_fill(InitStage stage, vz::Color fill) {
  if (StageRow* r = row_of(stage)) r->progress->add_theme_stylebox_override("fill", flat(fill));
}

void InitializationPanel::reset_rows() {
  for (int i = 0; i < ShipSystemsData::STAGE_COUNT; ++i) {
    const auto stage = static_cast<InitStage>(i);
    // Also guards the direct access to the progress bar below, which is null before the tree is
    // built.
    if (!row_of(stage)) continue;
    set_row(stage, DARK, "STANDBY", GREY);
    stage_indicators[i].progress->set_value(0.0);
    set_row_fill(stage, RUNNING_BLUE);
  }
}

// Sets text and colour together, for messages whose colour carries meaning. set_status_text is the
// variant that leaves the colour alone.
void InitializationPanel::set_status(const std::string& t, vz::Color color) {
  if (!status_label) return;
  status_label->text = t;
  status_label->font_color = color;
}

void InitializationPanel::set_status_text(const std::string& t) {
  if (status_label) status_label->text = t;
}

std::string InitializationPanel::get_status_text() const { return status_label ? status_label->text : ""; }
// An invalid stage and a row without a bar both give a zero colour, so the caller cannot tell them
// apart.
vz::Color InitializationPanel::get_row_fill(InitStage stage) const {
  return ShipSystemsData::is_valid(stage) ? fill_of(stage_indicators[static_cast<int>(stage)].progress) : vz::Color(0);
}

vz::Color InitializationPanel::get_status_color() const { return status_label ? status_label->font_color : vz::Color(0); }

// Runs every frame and compares what the system allows with what the buttons show. Acting only on
// a change is essential: when a stage starts waiting, NEXT STAGE goes from DISABLED to WARNING and
// is scrolled into view once. On the next frame it is no longer DISABLED, so nothing happens.
// Without that test the panel would scroll back every frame and the pilot could not look at the
// upper rows.
void InitializationPanel::refresh_manual_controls() {
  ShipInitializationSystem* sys = init_system_.get();
  // A lit, blinking lamp asks for the press; a dark one cannot be pressed.
  bool revealed = false;
  auto offer = [&revealed](PushButtonControl* b, bool available) {
    if (!b) return;
    if (!available) {
      // Skips buttons that are already dark. Going back to DISABLED is also what lets the next
      // offer light the lamp again.
      if (b->get_state() != PushButtonControl::DISABLED) b->set_enabled(false);
      return;
    }
    if (b->get_state() == PushButtonControl::DISABLED) {
      b->set_enabled(true);
      // Set after enabling, so that WARNING is the state the button is left in.
      b->set_state(PushButtonControl::WARNING);
      revealed = true;
    }
  };
  // With no system bound every offer is false and the three buttons go dark.
  offer(next_stage_button, sys && sys->can_advance_stage());
  offer(backup_button, sys && sys->can_activate_backup());
  offer(retry_button, sys && sys->can_retry());
  // A button that lights up asks for the pilot: bring it into view.
  if (revealed) reveal_actions();
}

void InitializationPanel::reveal_actions() {
  // Completion can be signalled before the widgets exist, as a system may be bound earlier, so
  // both pointers are tested.
  if (scroll_ && actions_) scroll_->ensure_control_visible(actions_);
}

// The frame time is not used, since nothing here is timed.
void InitializationPanel::_process(double) { refresh_manual_controls(); }

}  // namespace game
