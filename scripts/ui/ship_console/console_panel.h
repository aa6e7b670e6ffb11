#pragma once
// A flight panel of the cockpit console (engines, hull, weapons, warp,
// autopilot, command line). The console looks for each panel at its fixed
// place under "MainPanel" (ShipConsole::PANEL_SLOTS) and, when the node
// there implements this interface, binds it once when the console is bound
// to its ship and refreshes it every time the console opens; a slot left
// empty is skipped.
//
// The pointers of the binding are valid during the call only: a panel
// keeps weak handles (vz::NodeRef) to what it uses, since the ship and its
// systems may go before the panel does.
namespace game {

class AlertSystem;
class AutopilotSystem;
class BaseShip;
class ConsoleShip;
class EngineSystem;
class ShipConsole;
class ShipScriptManager;
class StructuralSystem;

struct ConsoleBinding {
  ShipConsole* console = nullptr;
  ConsoleShip* ship = nullptr;     // never null
  BaseShip* base_ship = nullptr;   // null when the console is bound to a double
  EngineSystem* engine_system = nullptr;
  StructuralSystem* structural_system = nullptr;
  AlertSystem* alert_system = nullptr;
  AutopilotSystem* autopilot_system = nullptr;
  ShipScriptManager* script_manager = nullptr;
};

class ConsolePanel {
 public:
  virtual ~ConsolePanel() = default;
  virtual void bind_console(const ConsoleBinding& binding) = 0;
  virtual void refresh() {}
};

}  // namespace game
