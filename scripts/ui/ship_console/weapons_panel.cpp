/*
 * Mirrors one ship's weapons in four sections and writes the player's choices back to it.
 * `refresh` pulls everything from the ship, one section at a time, and hides the weapon sections
 * that have nothing to show; `_process` then follows the heat alone. In the other direction, the
 * two drop-downs and the arming box call the ship directly from their handlers. Every path copes
 * with a null ship, so the panel can be built before a ship is attached.
 */
#include "scripts/ui/ship_console/weapons_panel.h"

#include <fmt/format.h>
#include <glm/glm.hpp>

#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/ship_console/panel_kit.h"

namespace game {

namespace {

// Heat outranks readiness: above 0.7 the `ready` flag has no effect. The limits are exclusive, so
// 0.95 is red, exactly 0.9 is still orange, and exactly 0.7 falls through to the choice between
// green and yellow.
vz::Color heat_color(float heat, bool ready) {
  if (heat > 0.9f) return WeaponsPanel::HEAT_RED;
  if (heat > 0.7f) return WeaponsPanel::HEAT_ORANGE;
  return ready ? WeaponsPanel::HEAT_GREEN : WeaponsPanel::HEAT_YELLOW;
}

// The first entry is selected before the caller connects a handler, so building the list cannot
// reach the ship. The parent owns the node; the returned pointer is only for further set-up.
vz::OptionButton* choice(vz::Node& parent, const std::string& name, std::initializer_list<const char*> items) {
  auto o = std::make_unique<vz::OptionButton>(name);
  o->font_size = 11;
  for (const char* item : items) o->add_item(item);
  o->select(0);
  o->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  return parent.add_child(std::move(o));
}

vz::HBoxContainer* row(vz::Node& parent, const std::string& name) {
  return parent.add_child(std::make_unique<vz::HBoxContainer>(name));
}

}  // namespace

// The texts given here are placeholders until the first `refresh` replaces them or hides their
// section.
WeaponsPanel::WeaponsPanel(std::string name) : vz::PanelContainer(std::move(name)) {
  box_ = panel_kit::frame(*this, "WEAPONS");
  using panel_kit::label;

  primary_ = box_->add_child(std::make_unique<vz::VBoxContainer>("PrimaryWeapon"));
  primary_->add_theme_constant_override("separation", 2);
  auto* primary_row = row(*primary_, "NameRow");
  primary_name_ = label(*primary_row, "Name", "Pulse Cannon", 12);
  primary_name_->size_flags_horizontal = SIZE_EXPAND_FILL;
  // The index of the entry is handed to the ship as the mode number, so the order of the words
  // matters: SINGLE is 0, BURST 1, AUTO 2. The signal goes out even when no ship is attached.
  choice(*primary_row, "FireMode", {"SINGLE", "BURST", "AUTO"})->item_selected.connect(this, [this](int i) {
    if (ship_) ship_->set_fire_mode(i);
    fire_mode_changed.emit(i);
  });
  auto* heat = row(*primary_, "HeatContainer");
  label(*heat, "Caption", "HEAT", 10, panel_kit::GREY);
  heat_bar_ = panel_kit::bar(*heat, "HeatBar", 10.0f);
  heat_bar_->size_flags_vertical = SIZE_SHRINK_CENTER;
  heat_led_ = panel_kit::lamp(*heat, "LED", 12.0f, HEAT_GREEN);

  secondary_ = box_->add_child(std::make_unique<vz::HBoxContainer>("SecondaryWeapon"));
  secondary_name_ = label(*secondary_, "Name", "None", 12);
  secondary_name_->size_flags_horizontal = SIZE_EXPAND_FILL;
  ammo_ = label(*secondary_, "Ammo", "Ammo: 0", 11, panel_kit::GREY);

  bomb_bay_ = box_->add_child(std::make_unique<vz::HBoxContainer>("BombBay"));
  bomb_type_ = label(*bomb_bay_, "Type", "Standard", 12);
  bomb_type_->size_flags_horizontal = SIZE_EXPAND_FILL;
  bomb_count_ = label(*bomb_bay_, "Count", "x0", 11, panel_kit::GREY);
  auto arm = std::make_unique<vz::CheckBox>("ArmToggle", "ARM");
  arm->font_size = 11;
  arm_toggle_ = bomb_bay_->add_child(std::move(arm));
  arm_toggle_->toggled.connect(this, [this](bool on) { _on_arm_toggled(on); });

  auto* targeting = box_->add_child(std::make_unique<vz::HBoxContainer>("Targeting"));
  // As with the fire mode, the position is the value stored: MANUAL 0, LEAD 1, LOCK 2.
  choice(*targeting, "ModeSelect", {"MANUAL", "LEAD", "LOCK"})->item_selected.connect(this, [this](int i) {
    if (ship_) ship_->set_targeting_mode(i);
  });
  target_info_ = label(*targeting, "TargetInfo", "No Target", 11, panel_kit::GREY);
  target_info_->size_flags_horizontal = SIZE_EXPAND_FILL;
  target_info_->horizontal_alignment = vz::Label::Align::RIGHT;
}

void WeaponsPanel::initialize(BaseShip* player_ship) {
  ship_ = player_ship;
  refresh();
}

void WeaponsPanel::refresh() {
  _refresh_primary();
  _refresh_secondary();
  _refresh_bomb_bay();
  _refresh_targeting();
}

void WeaponsPanel::_refresh_primary() {
  BaseShip* ship = ship_.get();
  primary_->visible = ship != nullptr;
  if (!ship) return;
  primary_name_->text = ship->get_primary_weapon_name();
  const float heat = ship->get_weapon_heat();
  heat_bar_->set_value_no_signal(heat * 100.0);
  heat_led_->color = heat_color(heat, ship->is_weapon_ready());
}

void WeaponsPanel::_refresh_secondary() {
  BaseShip* ship = ship_.get();
  secondary_->visible = ship && ship->has_secondary_weapon();
  // A visible section implies a non-null ship, so this one test also guards the calls below.
  if (!secondary_->visible) return;
  secondary_name_->text = ship->get_secondary_weapon_name();
  ammo_->text = fmt::format("Ammo: {}", ship->get_secondary_ammo());
}

void WeaponsPanel::_refresh_bomb_bay() {
  BaseShip* ship = ship_.get();
  bomb_bay_->visible = ship && ship->has_bombs();
  if (!bomb_bay_->visible) return;
  bomb_type_->text = ship->get_bomb_type();
  bomb_count_->text = fmt::format("x{}", ship->get_bomb_count());
  // Here the ship sets the box; `_on_arm_toggled` carries the change the other way.
  arm_toggle_->set_pressed(ship->is_bombs_armed(), false);
}

void WeaponsPanel::_refresh_targeting() {
  BaseShip* ship = ship_.get();
  // Global positions need a node inside the tree, so the ship is tested here and the target below.
  // Without a usable ship the line keeps its last text.
  if (!ship || !ship->is_inside_tree()) return;
  vz::Node3D* target = ship->get_current_target();
  if (target && target->is_inside_tree()) {
    // A target 3 units to the side and 4 ahead is 5 away and reads "Name (5m)".
    const float distance = glm::length(target->get_global_position() - ship->get_global_position());
    target_info_->text = fmt::format("{} ({:.0f}m)", target->get_name(), distance);
  } else {
    target_info_->text = "No Target";
  }
}

// The ship is set before the signal, so listeners that ask it see the new state. Only arming makes
// a sound; disarming is silent.
void WeaponsPanel::_on_arm_toggled(bool armed) {
  if (ship_) ship_->set_bomb_armed(armed);
  weapon_armed.emit(armed);
  if (armed) play_ui_sound(this, "weapon_arm");
}

void WeaponsPanel::_process(double) {
  // A hidden panel does no work; `refresh` brings it up to date when it is opened.
  if (!is_visible_in_tree()) return;
  BaseShip* ship = ship_.get();
  if (!ship) return;
  const float heat = ship->get_weapon_heat();
  heat_bar_->set_value_no_signal(heat * 100.0);
  heat_led_->color = heat_color(heat, true);
}

}  // namespace game
