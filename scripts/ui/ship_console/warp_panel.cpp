/*
 * Polls one ship's warp drive for display and passes the two button presses on to it. The
 * constructor builds the widgets, `initialize` attaches a ship and reads its figures once, and
 * from then on `_process` rereads the state in every frame in which the panel is visible. Both
 * button handlers end in the same `_update_state`, so a press shows its result without waiting for
 * the next frame. The ship reference is tested again in each method, and a null ship is a normal
 * case.
 */
#include "scripts/ui/ship_console/warp_panel.h"

#include <fmt/format.h>

#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/vbox_container.h"
#include "resources/ships/ship_data.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/ship_console/panel_kit.h"

namespace game {

namespace {

constexpr vz::Color LIGHT_BLUE{0.5f, 0.8f, 1.0f, 1.0f};

// A zero in the ship's record counts as "not given" and yields the fallback: with a cool-down of 0
// the panel shows 60, with 45 it shows 45.
float figure(float value, float fallback) { return value != 0.0f ? value : fallback; }

}  // namespace

WarpPanel::WarpPanel(std::string name) : vz::PanelContainer(std::move(name)) {
  box_ = panel_kit::frame(*this, "WARP DRIVE");
  using panel_kit::label;

  auto* display = box_->add_child(std::make_unique<vz::VBoxContainer>("StatusDisplay"));
  display->add_theme_constant_override("separation", 2);
  auto* state = display->add_child(std::make_unique<vz::HBoxContainer>("StateRow"));
  led_ = panel_kit::lamp(*state, "LED", 14.0f, panel_kit::GREY);
  status_ = label(*state, "Status", "OFFLINE", 13, panel_kit::GREY);
  charge_bar_ = panel_kit::bar(*display, "ChargeBar", 8.0f);
  charge_bar_->visible = false;

  auto* info = box_->add_child(std::make_unique<vz::HBoxContainer>("WarpInfo"));
  // The three labels start empty; the `_update_figures` call that ends the constructor fills them,
  // so they must exist before it runs.
  for (auto [field, node_name] :
       {std::pair{&charge_time_, "ChargeTime"}, {&cooldown_, "Cooldown"}, {&multiplier_, "Multiplier"}}) {
    *field = label(*info, node_name, "", 11, panel_kit::GREY);
    (*field)->size_flags_horizontal = SIZE_EXPAND_FILL;
  }

  auto* buttons = box_->add_child(std::make_unique<vz::HBoxContainer>("Buttons"));
  engage_ = panel_kit::button(*buttons, "EngageButton", "ENGAGE", 12);
  engage_->size_flags_horizontal = SIZE_EXPAND_FILL;
  engage_->disabled = true;
  engage_->pressed.connect(this, [this] { engage(); });
  abort_ = panel_kit::button(*buttons, "AbortButton", "ABORT", 12);
  abort_->size_flags_horizontal = SIZE_EXPAND_FILL;
  abort_->visible = false;
  abort_->pressed.connect(this, [this] { abort(); });
  _update_figures();
}

void WarpPanel::initialize(BaseShip* player_ship) {
  ship_ = player_ship;
  _update_figures();
  refresh();
}

// Rereads the state only. The three figures are read again only when `initialize` attaches a ship.
void WarpPanel::refresh() { _update_state(); }

void WarpPanel::_update_figures() {
  float charge = DEFAULT_CHARGE_TIME, cooldown = DEFAULT_COOLDOWN, multiplier = DEFAULT_MULTIPLIER;
  if (BaseShip* ship = ship_.get()) {
    if (auto data = ship->get_ship_data()) {
      charge = figure(data->warp_charge_time, charge);
      cooldown = figure(data->warp_cooldown, cooldown);
      multiplier = figure(data->warp_speed_multiplier, multiplier);
    }
  }
  charge_time_->text = fmt::format("Charge: {:.1f}s", charge);
  cooldown_->text = fmt::format("Cooldown: {:.0f}s", cooldown);
  multiplier_->text = fmt::format("Speed: {:.1f}x", multiplier);
}

const std::string& WarpPanel::get_state_text() const { return status_->text; }
vz::Color WarpPanel::get_state_color() const { return led_->color; }

// The order of the branches decides the word when several readings hold at once: warping outranks
// charging, and charging outranks a running cool-down. READY is the one state that enables ENGAGE.
void WarpPanel::_update_state() {
  BaseShip* ship = ship_.get();
  auto show = [this](const std::string& word, vz::Color color, bool can_engage) {
    status_->text = word;
    status_->font_color = color;
    led_->color = color;
    engage_->disabled = !can_engage;
  };
  if (!ship) {
    show("OFFLINE", panel_kit::GREY, false);
    return;
  }
  is_charging = ship->get_is_warp_charging();
  is_warping = ship->is_warping();
  cooldown_remaining = ship->get_warp_cooldown();
  charge_progress = ship->get_warp_charge_progress();
  const bool can_start = ship->is_warp_ready();
  // Both are hidden first and shown again only by the charging branch, so every other state of a
  // live ship leaves them hidden.
  abort_->visible = false;
  charge_bar_->visible = false;
  if (is_warping) {
    show("ACTIVE", LIGHT_BLUE, false);
  } else if (is_charging) {
    show("CHARGING", panel_kit::YELLOW, false);
    abort_->visible = true;
    charge_bar_->visible = true;
    // The progress is a fraction and the bar counts in hundredths: 0.35 is drawn as 35.
    charge_bar_->set_value_no_signal(charge_progress * 100.0);
  } else if (cooldown_remaining > 0.0f) {
    show(fmt::format("COOLDOWN: {:.0f}s", cooldown_remaining), panel_kit::ORANGE, false);
  } else if (can_start) {
    show("READY", panel_kit::GREEN, true);
  } else {
    show("UNAVAILABLE", panel_kit::RED, false);
  }
}

void WarpPanel::engage() {
  BaseShip* ship = ship_.get();
  // Nothing to say while the drive cannot start: no signal, no sound.
  if (!ship || !ship->is_warp_ready()) return;
  ship->engage_warp();
  // The call into the ship may leave the reference empty, so it is tested again before the raw
  // pointer is used once more.
  if (!ship_) return;
  const bool began = ship->get_is_warp_charging();
  _update_state();
  // Emitted last, so listeners find the panel already showing the new state.
  if (began) warp_engaged.emit();
}

void WarpPanel::abort() {
  BaseShip* ship = ship_.get();
  if (!ship) return;
  ship->abort_warp();
  play_ui_sound(this, "ui_cancel");
  if (ship_) _update_state();
  warp_aborted.emit();
}

void WarpPanel::_process(double) {
  if (is_visible_in_tree()) _update_state();
}

}  // namespace game
