#pragma once
// A tree with a docked ship carrying its onboard systems under their child
// names and a cockpit console bound to it; time is stepped by hand, start-up
// rolls are forced from a queue, and saved scripts go to a temporary folder.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "resources/ships/ship_systems_data.h"
#include "scripts/main/input_actions.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/ship_console/base_ship_console.h"
#include "scripts/ui/ship_console/initialization_panel.h"
#include "scripts/ui/ship_console/ship_console.h"
#include "scripts/ui/ship_console/ship_console_scenes.h"
#include "tests/support/temp_dir.h"

namespace console_test {

constexpr double FRAME = 1.0 / 60.0;

// The real ship's view, counting undock requests, and able to play a ship
// that does not dock.
class TestShip : public game::BaseShipConsole {
 public:
  using BaseShipConsole::BaseShipConsole;
  int undock_requests = 0;
  bool offers_docking = true;
  std::optional<bool> is_ship_docked() const override {
    if (!offers_docking) return std::nullopt;
    return BaseShipConsole::is_ship_docked();
  }
  std::optional<bool> request_undock() override {
    ++undock_requests;
    return BaseShipConsole::request_undock();
  }
};

struct Rolls {
  std::deque<double> queue;
  double fallback = 0.99;  // passes every roll
  std::function<double()> source() {
    return [this] {
      if (queue.empty()) return fallback;
      double v = queue.front();
      queue.pop_front();
      return v;
    };
  }
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.os().quiet = true;
    game::add_default_input_actions(tree.input());
    // A warbird, docked: it builds and wires its own onboard systems.
    game::register_ship_scenes(tree.scenes());
    std::unique_ptr<vz::Node> node = tree.scenes().instantiate("scenes/ships/warbird");
    ship = tree.get_root()->add_child(std::unique_ptr<game::BaseShip>(dynamic_cast<game::BaseShip*>(node.release())));
    ASSERT_TRUE(ship);
    engines = ship->engine_system.get();
    hull = ship->structural_system.get();
    alerts = ship->alert_system.get();
    autopilot = ship->autopilot_system.get();
    scripts = ship->script_manager.get();
    init = ship->init_system.get();
    data = ship->ship_systems_data;
    ASSERT_TRUE(engines && hull && alerts && autopilot && scripts && init && data);
    ASSERT_FALSE(data->auto_start_capable);
    init->roll_source = rolls.source();
  }

  game::ShipConsole* make_console(bool bind = true) {
    console = tree.get_root()->add_child(game::make_ship_console());
    if (bind) {
      auto view = std::make_unique<TestShip>(ship);
      view_ = view.get();
      console->bind(std::move(view));
    }
    return console;
  }

  void run(double seconds) { testing_support::step_for(tree, seconds, FRAME); }

  void press(const std::string& action) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::ACTION;
    e.action = action;
    e.pressed = true;
    tree.input().push_event(e);
    e.pressed = false;
    tree.input().push_event(e);
    tree.step(FRAME);
  }

  testing_support::TempUserDir user_dir;
  vz::SceneTree tree;
  game::BaseShip* ship = nullptr;
  game::EngineSystem* engines = nullptr;
  game::StructuralSystem* hull = nullptr;
  game::AlertSystem* alerts = nullptr;
  game::AutopilotSystem* autopilot = nullptr;
  game::ShipScriptManager* scripts = nullptr;
  game::ShipInitializationSystem* init = nullptr;
  std::shared_ptr<game::ShipSystemsData> data;
  game::ShipConsole* console = nullptr;
  TestShip* view_ = nullptr;
  Rolls rolls;
};

}  // namespace console_test
