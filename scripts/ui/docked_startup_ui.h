#pragma once
// The prompt over a freshly spawned, docked local ship: "SHIP READY" and a
// LAUNCH button on the top layer. The button, Escape, Space or Enter
// launches the ship straight off the dock (BaseShip::launch_from_dock), past
// the console's start-up checklist; the keys are taken, so nothing below the
// prompt sees them. It launches once: a second trigger in the same frame
// finds the prompt already spent. A ship that leaves its dock another way
// takes the prompt down with it.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/game/ship_initializable.h"

namespace vz {
class Button;
}

namespace game {

class DockedStartupUI : public vz::CanvasLayer, public ShipInitializable {
 public:
  static constexpr int LAYER = 100;

  DockedStartupUI();

  void initialize(BaseShip* player_ship) override;
  void _on_launch_pressed();
  bool has_launched() const { return launched_; }
  vz::Button* launch_button() const { return button_; }

  vz::Signal<> undock_completed;

 protected:
  void _ready() override;
  void _input(vz::InputEvent& e) override;
  void _process(double delta) override;

 private:
  vz::NodeRef<BaseShip> ship_;
  vz::Button* button_ = nullptr;
  bool launched_ = false;
};

}  // namespace game
