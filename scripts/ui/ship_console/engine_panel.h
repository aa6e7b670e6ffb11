#pragma once
// The console's engine page: the throttle section (spooled throttle with a
// marker at the commanded throttle, spool state and an rpm figure from the
// throttle), one column per engine (lamp, integrity, temperature, power
// toggle), the total thrust and an emergency shutdown of every engine. The
// power toggles switch the engines of the bound system; the columns follow
// the system's status signals, and the throttle section the ship's flight
// model every frame while the panel is shown.
//
// Controls other than the panel's own column that are added to it (the
// console's tachometer) sit to the right of that column.
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class GridContainer;
class ColorRect;
class CheckBox;
class Label;
class ProgressBar;
}  // namespace vz

namespace game {

class BaseShip;

class EnginePanel : public vz::PanelContainer, public ConsolePanel {
 public:
  static constexpr vz::Color THROTTLE_LOW{0.2f, 0.6f, 0.2f, 1.0f};
  static constexpr vz::Color THROTTLE_MID{0.5f, 0.7f, 0.2f, 1.0f};
  static constexpr vz::Color THROTTLE_HIGH{0.8f, 0.4f, 0.1f, 1.0f};
  static constexpr vz::Color STATUS_BLUE{0.6f, 0.8f, 1.0f, 1.0f};

  explicit EnginePanel(std::string name = "EnginePanel");

  vz::NodeRef<EngineSystem> engine_system;
  vz::NodeRef<BaseShip> ship_reference;
  std::vector<vz::Control*> engine_widgets;

  void initialize(EngineSystem* system, BaseShip* ship = nullptr);
  void set_ship(BaseShip* ship);
  void refresh() override;
  void bind_console(const ConsoleBinding& binding) override { initialize(binding.engine_system, binding.base_ship); }
  static vz::Color status_color(EngineSystem::EngineStatus status);

  vz::Node* get_box() const { return box_; }
  vz::Control* engine_column(int engine_id) const;
  vz::ProgressBar* throttle_bar() const { return throttle_bar_; }
  vz::ColorRect* throttle_marker() const { return marker_; }
  vz::Label* throttle_status() const { return status_; }
  vz::Label* rpm_label() const { return rpm_; }
  vz::Label* total_thrust() const { return total_; }

  vz::Signal<int, bool> engine_toggled;

  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;

 protected:
  void _process(double delta) override;

 private:
  void _build_throttle_section();
  void _build_columns();
  void _update_column(int engine_id);
  void _show_total();
  void _update_throttle();
  std::vector<vz::Control*> _side_controls() const;

  vz::VBoxContainer* box_ = nullptr;
  vz::GridContainer* grid_ = nullptr;
  vz::ProgressBar* throttle_bar_ = nullptr;
  vz::ColorRect* marker_ = nullptr;
  vz::Label* status_ = nullptr;
  vz::Label* rpm_ = nullptr;
  vz::Label* total_ = nullptr;
};

}  // namespace game
