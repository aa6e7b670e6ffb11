#pragma once
// The console's hull page: the four hull segments coloured by integrity, the
// total as a bar and a percentage, the severity in words, the ship's speed
// against the hull's safe speed, the speed-override switch, and the last
// five hits of the damage log (rebuilt at each `refresh`, that is at each
// opening of the console). It stays shown while the ship is docked.
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class ColorRect;
class Tween;
class CheckBox;
class ItemList;
class Label;
class ProgressBar;
}  // namespace vz

namespace game {

class BaseShip;

class StructuralPanel : public vz::PanelContainer, public ConsolePanel {
 public:
  static constexpr int LOG_LINES = 5;

  explicit StructuralPanel(std::string name = "StructuralPanel");

  vz::NodeRef<StructuralSystem> structural_system;
  vz::NodeRef<BaseShip> ship;

  void initialize(StructuralSystem* system, BaseShip* ship = nullptr);
  void refresh() override;
  void bind_console(const ConsoleBinding& binding) override {
    initialize(binding.structural_system, binding.base_ship);
  }
  // The colour of a segment at `percent` of its maximum (alpha 0.8).
  static vz::Color segment_color(float percent);
  static std::string severity_word(int severity);
  static vz::Color severity_color(int severity);

  vz::Node* get_box() const { return box_; }
  vz::ColorRect* segment_rect(StructuralSystem::HullSegment segment) const;
  vz::CheckBox* override_toggle() const { return override_; }
  vz::ItemList* damage_log() const { return log_; }

  vz::Signal<bool> override_toggled;

 protected:
  void _process(double delta) override;

 private:
  void _build_diagram();
  void _show_severity(int severity);
  void _show_integrity(float current, float maximum);
  void _color_segments(const vz::Variant& summary);
  void _on_segment_damaged(StructuralSystem::HullSegment segment, float integrity);
  void _rebuild_log();

  vz::VBoxContainer* box_ = nullptr;
  vz::ColorRect* segments_[StructuralSystem::SEGMENT_COUNT] = {};
  std::shared_ptr<vz::Tween> flashes_[StructuralSystem::SEGMENT_COUNT];
  vz::ProgressBar* bar_ = nullptr;
  vz::Label* percent_ = nullptr;
  vz::Label* status_ = nullptr;
  vz::Label* speed_ = nullptr;
  vz::Label* max_safe_ = nullptr;
  vz::CheckBox* override_ = nullptr;
  vz::ItemList* log_ = nullptr;
};

}  // namespace game
