#pragma once
// The start-up checklist of a docked ship: MASTER POWER (guarded), AUTO
// START for ships that can run their stages by themselves, a status line
// and overall progress, one row per start-up stage, SKIP STAGE, and the
// manual controls every other ship needs to get through its stages and
// faults: NEXT STAGE (while a finished stage waits), BACKUP (while the
// latest failure has a backup) and RETRY (while anything failed). Last,
// the guarded UNDOCK switch, live once the sequence has completed.
//
// It drives the ship's start-up system and listens to its progress; it
// never touches the ship itself: UNDOCK raises `undock_requested`, which
// the console passes on, and the console reports a refusal back through
// `show_undock_refused`.
#include <array>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "resources/ships/ship_systems_data.h"

namespace vz {
class Label;
class Panel;
class ProgressBar;
class ScrollContainer;
}  // namespace vz

namespace game {

class PhysicalToggleSwitch;
class PushButtonControl;
class ShipInitializationSystem;

class InitializationPanel : public vz::Control {
 public:
  using SystemType = ShipSystemsData::SystemType;
  using InitStage = ShipSystemsData::InitStage;

  static constexpr vz::Color AMBER{0.9f, 0.7f, 0.2f, 1.0f};
  static constexpr vz::Color POWER_GREEN{0.3f, 0.9f, 0.4f, 1.0f};
  static constexpr vz::Color FAULT_RED{1.0f, 0.3f, 0.2f, 1.0f};
  static constexpr vz::Color READY_GREEN{0.2f, 0.9f, 0.3f, 1.0f};
  static constexpr vz::Color RUNNING_BLUE{0.3f, 0.6f, 0.9f, 1.0f};
  static constexpr vz::Color ROW_FAULT_RED{1.0f, 0.2f, 0.1f, 1.0f};
  static constexpr vz::Color DARK{0.15f, 0.15f, 0.15f, 1.0f};
  static constexpr vz::Color GREY{0.5f, 0.5f, 0.5f, 1.0f};
  static constexpr vz::Color FILL_GREEN{0.2f, 0.7f, 0.3f, 1.0f};
  static constexpr vz::Color DONE_GREEN{0.2f, 0.8f, 0.3f, 1.0f};

  static constexpr const char* STANDBY_TEXT = "STANDBY - FLIP MASTER POWER TO BEGIN";

  struct StageRow {
    vz::Control* led = nullptr;
    vz::Panel* badge = nullptr;
    vz::Label* badge_label = nullptr;
    vz::ProgressBar* progress = nullptr;
    vz::Label* status = nullptr;
  };

  InitializationPanel();
  ~InitializationPanel() override;

  PhysicalToggleSwitch* master_power_switch = nullptr;
  PushButtonControl* auto_start_button = nullptr;
  vz::Label* status_label = nullptr;
  vz::ProgressBar* progress_bar = nullptr;
  std::array<StageRow, ShipSystemsData::STAGE_COUNT> stage_indicators{};
  PushButtonControl* skip_button = nullptr;
  PushButtonControl* next_stage_button = nullptr;
  PushButtonControl* backup_button = nullptr;
  PushButtonControl* retry_button = nullptr;
  PhysicalToggleSwitch* undock_switch = nullptr;

  vz::Signal<> undock_requested;
  vz::Signal<InitStage> stage_skip_requested;
  vz::Signal<> auto_start_requested;
  vz::Signal<SystemType> backup_activation_requested;

  void set_init_system(ShipInitializationSystem* system);
  void set_ship_systems(std::shared_ptr<ShipSystemsData> systems);
  ShipInitializationSystem* init_system() const;
  const std::shared_ptr<ShipSystemsData>& ship_systems() const { return ship_systems_; }

  // The ship refused the undock: say so and let the switch spring back.
  void show_undock_refused();

  // What the controls do; the switches and buttons call these.
  void on_master_power(bool on);
  void on_auto_start();
  void on_skip_stage();
  void on_next_stage();
  void on_backup();
  void on_retry();
  void on_undock(bool on);

  std::string get_status_text() const;
  vz::Color get_status_color() const;
  vz::Color get_row_fill(InitStage stage) const;
  const StageRow& row(InitStage stage) const { return stage_indicators[static_cast<int>(stage)]; }
  static const char* stage_name(InitStage stage);

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void build();
  void set_status(const std::string& text, vz::Color color);
  void set_status_text(const std::string& text);
  void reset_rows();
  void set_row(InitStage stage, vz::Color led, const std::string& status, vz::Color status_color);
  void set_row_fill(InitStage stage, vz::Color fill);
  StageRow* row_of(InitStage stage);
  void refresh_manual_controls();
  // Scrolls the column so the action controls show (they sit last).
  void reveal_actions();

  void _on_stage_started(InitStage stage);
  void _on_stage_completed(InitStage stage);
  void _on_system_initializing(SystemType system, float progress);
  void _on_system_failed(SystemType system);
  void _on_backup_activated(SystemType system);
  void _on_initialization_complete();

  vz::NodeRef<ShipInitializationSystem> init_system_;
  vz::NodeRef<ShipInitializationSystem> listening_to_;
  std::shared_ptr<ShipSystemsData> ship_systems_;
  vz::ScrollContainer* scroll_ = nullptr;
  vz::Control* actions_ = nullptr;
};

}  // namespace game
