#pragma once
// The console's weapons page: the primary weapon with its heat lamp, the
// secondary weapon and its ammunition, the bomb bay with its arming toggle,
// and the targeting line, read from the ship. Names, counts and the target
// change at each `refresh` (each opening of the console); heat follows every
// frame. The fire, targeting and arming choices are stored on the ship.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class ColorRect;
class CheckBox;
class Label;
class OptionButton;
class ProgressBar;
}  // namespace vz

namespace game {

class BaseShip;

class WeaponsPanel : public vz::PanelContainer, public ConsolePanel {
 public:
  static constexpr vz::Color HEAT_RED{1.0f, 0.0f, 0.0f, 1.0f};
  static constexpr vz::Color HEAT_ORANGE{1.0f, 0.65f, 0.0f, 1.0f};
  static constexpr vz::Color HEAT_GREEN{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr vz::Color HEAT_YELLOW{1.0f, 1.0f, 0.0f, 1.0f};

  explicit WeaponsPanel(std::string name = "WeaponsPanel");

  void initialize(BaseShip* player_ship);
  void refresh() override;
  void bind_console(const ConsoleBinding& binding) override { initialize(binding.base_ship); }

  vz::Node* get_box() const { return box_; }

  vz::Signal<bool> weapon_armed;
  vz::Signal<int> fire_mode_changed;

 protected:
  void _process(double delta) override;

 private:
  void _refresh_primary();
  void _refresh_secondary();
  void _refresh_bomb_bay();
  void _refresh_targeting();
  void _on_arm_toggled(bool armed);

  vz::NodeRef<BaseShip> ship_;
  vz::VBoxContainer* box_ = nullptr;
  vz::Control* primary_ = nullptr;
  vz::Control* secondary_ = nullptr;
  vz::Control* bomb_bay_ = nullptr;
  vz::Label* primary_name_ = nullptr;
  vz::ProgressBar* heat_bar_ = nullptr;
  vz::ColorRect* heat_led_ = nullptr;
  vz::Label* secondary_name_ = nullptr;
  vz::Label* ammo_ = nullptr;
  vz::Label* bomb_type_ = nullptr;
  vz::Label* bomb_count_ = nullptr;
  vz::CheckBox* arm_toggle_ = nullptr;
  vz::Label* target_info_ = nullptr;
};

}  // namespace game
