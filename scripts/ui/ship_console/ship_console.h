#pragma once
// The cockpit console of the local ship: an overlay, hidden until the pilot
// opens it ("toggle_console"), over three columns of flight panels, with
// the start-up checklist in place of the engine and weapons panels while
// the ship is docked, a tachometer, an alert bar and the console's alarm
// effects (alarm level, red damage tint, sparks, screen flicker, scan
// lines). It also answers typed command lines (ConsoleCommands).
//
// The arena instances it from "scenes/ui/ship_console" and binds it once
// with `initialize`. It finds the ship's onboard systems among the ship's
// children by their fixed names and keeps weak handles to them; a system
// the ship lacks is simply absent. The flight panels sit in the slots of
// PANEL_SLOTS: whatever the scene put there and implements ConsolePanel is
// bound and refreshed; the console builds everything else in code.
//
// Severity: the hull's warnings set it up or down; the alert register can
// only raise it. Alarm level, sparks and flicker follow it open or closed;
// the tint and scan lines move only while open.
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/game/ship_initializable.h"
#include "scripts/ui/ship_console/console_commands.h"

namespace vz {
class AudioPlayer;
class BoxContainer;
class Button;
class HBoxContainer;
class Particles2D;
class Timer;
class Tween;
class VBoxContainer;
}  // namespace vz

namespace game {

class AutopilotSystem;
class ConsoleShip;
class EngineSystem;
class InitializationPanel;
class ScanlineOverlay;
class ShipScriptManager;
class Tachometer;

class ShipConsole : public vz::CanvasLayer, public ShipInitializable {
 public:
  using Severity = StructuralSystem::AlertSeverity;

  static constexpr int LAYER = 10;
  // Joined while open, so that overlays with keys of their own step aside.
  static constexpr const char* OPEN_GROUP = "ship_console_open";
  static constexpr double FADE_IN = 0.3;
  static constexpr double FADE_OUT = 0.2;
  static constexpr double ALERT_LABEL_TIME = 5.0;
  static constexpr double ALERT_LABEL_FADE = 0.5;

  // Where the flight panels go, in the order they are bound.
  struct PanelSlot {
    const char* path;
    const char* column;
  };
  static constexpr PanelSlot PANEL_SLOTS[] = {
      {"MainPanel/LeftPanel/EnginePanel", "LeftPanel"},
      {"MainPanel/LeftPanel/StructuralPanel", "LeftPanel"},
      {"MainPanel/RightPanel/WeaponsPanel", "RightPanel"},
      {"MainPanel/RightPanel/WarpPanel", "RightPanel"},
      {"MainPanel/RightPanel/AutopilotPanel", "RightPanel"},
      {"MainPanel/CenterPanel/CommandInput", "CenterPanel"},
  };

  ShipConsole();
  ~ShipConsole() override;

  // The bound ship and its systems; empty until bound, or once gone.
  ConsoleShip* ship() const { return ship_.get(); }
  vz::NodeRef<EngineSystem> engine_system;
  vz::NodeRef<StructuralSystem> structural_system;
  vz::NodeRef<AlertSystem> alert_system;
  vz::NodeRef<AutopilotSystem> autopilot_system;
  vz::NodeRef<ShipScriptManager> script_manager;
  InitializationPanel* initialization_panel = nullptr;
  Tachometer* tachometer_display = nullptr;

  bool is_open = false;
  Severity current_severity = StructuralSystem::NONE;
  int alarm_level = 0;

  vz::Signal<> console_closed;

  void initialize(BaseShip* player_ship) override;
  // Binding steps of `initialize`, for any ship behind the console's view.
  void bind(std::unique_ptr<ConsoleShip> ship);

  void open_console();
  void close_console();
  void toggle_console();
  std::string execute_command(const std::string& command);

  // A column of MainPanel ("LeftPanel", "CenterPanel", "RightPanel").
  vz::VBoxContainer* column(const std::string& name) const;
  // The panel of a slot path, when one was placed there.
  vz::Control* panel_at(const std::string& path) const;
  // The console's own opacity and brightness (fades and flicker).
  vz::Color get_console_modulate() const { return console_modulate_; }
  void set_console_modulate(vz::Color c);
  ConsoleTargets targets() const;

  // Severity inputs, as the hull and alert register deliver them.
  void _on_structural_warning(Severity severity);
  void _on_alert_severity_changed(AlertSystem::AlertSeverity severity);
  void _on_alert_triggered(const AlertSystem::AlertRef& alert);
  void _on_flicker_timeout();
  void _on_undock_requested();

  // The alarm sound names by level (0 requests none).
  static const char* alarm_sound(int level);
  static int alarm_level_for(Severity severity);

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _input(vz::InputEvent& event) override;

 private:
  void build();
  void layout();
  void apply_severity();
  void set_alarm_level(int level);
  void set_failure_effects(Severity severity);
  void apply_docked_layout();
  void fit_tachometer_to_ship();
  void update_tint(double delta);

  std::unique_ptr<ConsoleShip> ship_;
  vz::Color console_modulate_{1.0f};
  std::shared_ptr<vz::Tween> fade_tween_, flicker_tween_;
  float tach_ceiling_ = 0.0f;
  // What the console built; any of it may have been taken out by the scene.
  vz::NodeRef<vz::ColorRect> damage_overlay_;
  vz::NodeRef<ScanlineOverlay> scanlines_;
  vz::NodeRef<vz::Particles2D> sparks_;
  vz::NodeRef<vz::Timer> flicker_timer_;
  vz::NodeRef<vz::AudioPlayer> alarm_player_;
  vz::NodeRef<vz::HBoxContainer> main_panel_;
  vz::NodeRef<vz::HBoxContainer> alert_bar_;
  vz::NodeRef<vz::Button> close_button_;
};

}  // namespace game
