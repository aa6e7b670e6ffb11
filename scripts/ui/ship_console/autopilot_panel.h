#pragma once
// The console's autopilot page: eight mutually exclusive mode buttons, the
// settings of the chosen mode, the autopilot's status and target lines and
// DISENGAGE. The pressed button follows the autopilot's own mode signal, so
// a mode the autopilot refuses (it falls back to OFF) shows MANUAL CONTROL.
// Choosing an entry of a target list hands that object to the autopilot as
// its target; pressing FOLLOW or ORBIT takes the nearest entry unless the
// autopilot's own target is listed.
#include <map>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class Button;
class CheckBox;
class Label;
class OptionButton;
class SpinBox;
}  // namespace vz

namespace game {

class AutopilotPanel : public vz::PanelContainer, public ConsolePanel {
 public:
  using AutopilotMode = AutopilotSystem::AutopilotMode;
  static constexpr int MODE_COUNT = 8;

  explicit AutopilotPanel(std::string name = "AutopilotPanel");

  vz::NodeRef<AutopilotSystem> autopilot_system;
  std::map<AutopilotMode, vz::Button*> mode_button_map;

  void initialize(AutopilotSystem* system);
  void refresh() override;
  void bind_console(const ConsoleBinding& binding) override { initialize(binding.autopilot_system); }
  // What a press of a mode button does.
  void press_mode(AutopilotMode mode);
  // The objects a target list offers, in list order.
  const std::vector<vz::NodeRef<vz::Node3D>>& list_targets(AutopilotMode mode) const;
  static const char* button_text(AutopilotMode mode);

  vz::Node* get_box() const { return box_; }
  // The group shown for the chosen mode, or null.
  vz::Control* get_visible_settings() const;
  vz::Button* mode_button(AutopilotMode mode) const;

  vz::Signal<AutopilotMode> mode_changed;

 private:
  vz::Control* _group_for(AutopilotMode mode) const;
  void _show_mode(AutopilotMode mode);
  void _show_settings(AutopilotMode mode, bool pressed);
  void _fill_targets(AutopilotMode mode, bool choose);
  vz::Variant _collect_settings(AutopilotMode mode) const;
  void _update_route_count();
  void _update_discovered_count();
  void _on_target_chosen(AutopilotMode mode, int index);
  void _click();
  void _build_own_groups(vz::Node& settings);

  vz::VBoxContainer* box_ = nullptr;
  vz::Control* patrol_ = nullptr;
  vz::Control* follow_ = nullptr;
  vz::Control* orbit_ = nullptr;
  vz::Control* waypoint_ = nullptr;
  vz::Control* route_ = nullptr;
  vz::Control* explorer_ = nullptr;
  vz::Label* status_ = nullptr;
  vz::Label* target_ = nullptr;
  vz::SpinBox* x_coord_ = nullptr;
  vz::SpinBox* z_coord_ = nullptr;
  vz::Label* waypoint_count_ = nullptr;
  vz::Label* discovered_count_ = nullptr;
  vz::CheckBox* loop_toggle_ = nullptr;
  std::map<AutopilotMode, std::vector<vz::NodeRef<vz::Node3D>>> list_targets_;
};

}  // namespace game
