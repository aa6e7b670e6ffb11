#pragma once
// The console's warp page: the drive's figures (charge time, cool-down,
// speed multiple from the ship's record), its state word and lamp through
// the whole cycle (ready, charging, active, cool-down), and ENGAGE and
// ABORT. ENGAGE asks the ship only while its warp is ready and announces
// `warp_engaged` only when a charge began; the ship sounds the charge.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class ColorRect;
class Button;
class Label;
class ProgressBar;
}  // namespace vz

namespace game {

class BaseShip;

class WarpPanel : public vz::PanelContainer, public ConsolePanel {
 public:
  static constexpr float DEFAULT_CHARGE_TIME = 3.0f;
  static constexpr float DEFAULT_COOLDOWN = 60.0f;
  static constexpr float DEFAULT_MULTIPLIER = 5.0f;

  explicit WarpPanel(std::string name = "WarpPanel");

  // Last readings.
  bool is_charging = false;
  bool is_warping = false;
  float charge_progress = 0.0f;
  float cooldown_remaining = 0.0f;

  void initialize(BaseShip* player_ship);
  void refresh() override;
  void bind_console(const ConsoleBinding& binding) override { initialize(binding.base_ship); }
  void engage();
  void abort();

  vz::Node* get_box() const { return box_; }
  const std::string& get_state_text() const;
  vz::Color get_state_color() const;
  vz::Button* engage_button() const { return engage_; }
  vz::Button* abort_button() const { return abort_; }

  vz::Signal<> warp_engaged;
  vz::Signal<> warp_aborted;

 protected:
  void _process(double delta) override;

 private:
  void _update_figures();
  void _update_state();

  vz::NodeRef<BaseShip> ship_;
  vz::VBoxContainer* box_ = nullptr;
  vz::Label* status_ = nullptr;
  vz::ColorRect* led_ = nullptr;
  vz::ProgressBar* charge_bar_ = nullptr;
  vz::Label* charge_time_ = nullptr;
  vz::Label* cooldown_ = nullptr;
  vz::Label* multiplier_ = nullptr;
  vz::Button* engage_ = nullptr;
  vz::Button* abort_ = nullptr;
};

}  // namespace game
