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
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/main/input_actions.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/ship_console/base_ship_console.h"
#include "scripts/ui/ship_console/initialization_panel.h"
#include "scripts/ui/ship_console/ship_console.h"
#include "scripts/ui/ship_console/ship_console_scenes.h"
#include "tests/support/temp_dir.h"

namespace console_test {

constexpr double FRAME = 1.0 / 60.0;

// The real ship's view, with the undock answered by the start-up gate and
// counted, so the console's side of the undock is seen alone.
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
    game::ShipInitializationSystem* init = init_system();
    const bool ok = init && init->request_undock();
    if (ok) base_ship()->is_docked = false;
    return ok;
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
    auto s = std::make_unique<game::BaseShip>("Ship");
    ship = tree.get_root()->add_child(std::move(s));
    engines = system<game::EngineSystem>("EngineSystem");
    if (engines->get_all_engines().empty()) engines->initialize_engines(2, ship);
    hull = system<game::StructuralSystem>("StructuralSystem");
    hull->initialize(ship);
    alerts = system<game::AlertSystem>("AlertSystem");
    alerts->initialize(ship);
    autopilot = system<game::AutopilotSystem>("AutopilotSystem");
    autopilot->initialize(ship);
    scripts = system<game::ShipScriptManager>("ShipScriptManager");
    scripts->initialize(ship);
    init = system<game::ShipInitializationSystem>("InitSystem");
    ship->init_system = init;
    data = game::ShipSystemsData::get_warbird_systems();
    init->initialize(ship, data);
    init->roll_source = rolls.source();
  }

  // The ship's own system of that name, or a new one when it has none.
  template <class T>
  T* system(const char* name) {
    if (auto* existing = ship->find_child_as<T>(name, false)) return existing;
    auto made = std::make_unique<T>();
    made->set_name(name);
    return ship->add_child(std::move(made));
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
