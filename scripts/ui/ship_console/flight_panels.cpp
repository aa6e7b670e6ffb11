/*
 * Populates the three named columns of a console and then adds its alarm node. A column the
 * console does not return is skipped with its panels, and the rest is still placed. The children
 * of a column stack in the order they are added, so the order of the calls is the layout. The
 * alarm hooks itself to the frame signal once it is ready.
 */
#include "scripts/ui/ship_console/flight_panels.h"

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/ui/container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/components/console_alarm_system.h"
#include "scripts/ui/components/led_status_display.h"
#include "scripts/ui/ship_console/autopilot_panel.h"
#include "scripts/ui/ship_console/command_input.h"
#include "scripts/ui/ship_console/engine_panel.h"
#include "scripts/ui/ship_console/ship_console.h"
#include "scripts/ui/ship_console/structural_panel.h"
#include "scripts/ui/ship_console/warp_panel.h"
#include "scripts/ui/ship_console/weapons_panel.h"

namespace game {

void place_flight_panels(ShipConsole& console) {
  if (vz::VBoxContainer* left = console.column("LeftPanel")) {
    left->add_child(std::make_unique<EnginePanel>());
    left->add_child(std::make_unique<StructuralPanel>());
  }
  if (vz::VBoxContainer* centre = console.column("CenterPanel")) {
    auto led = std::make_unique<LEDStatusDisplay>("StatusDisplay");
    led->display_text = "CONSOLE ONLINE";
    // CONSOLE ONLINE is 14 characters with its space, so a longer text needs a larger count.
    led->char_count = 14;
    led->size_flags_horizontal = vz::Control::SIZE_SHRINK_CENTER;
    centre->add_child(std::move(led));
    auto command = std::make_unique<CommandInput>();
    command->size_flags_vertical = vz::Control::SIZE_EXPAND_FILL;
    centre->add_child(std::move(command));
  }
  if (vz::VBoxContainer* right = console.column("RightPanel")) {
    right->add_child(std::make_unique<WeaponsPanel>());
    right->add_child(std::make_unique<WarpPanel>());
    right->add_child(std::make_unique<AutopilotPanel>());
  }
  // The sounder follows the console's level every frame, so it plays for a
  // closed console too.
  auto* alarm = console.add_child(std::make_unique<ConsoleAlarmSystem>());
  // The frame signal belongs to the scene tree, which the alarm can reach once it is ready. The
  // console is held as a reference that is checked on each frame.
  alarm->ready.connect(alarm, [alarm, owner = console.ref<ShipConsole>()] {
    alarm->get_tree()->process_frame.connect(alarm, [alarm, owner](double) {
      if (ShipConsole* c = owner.get()) alarm->set_alarm_level(c->alarm_level);
    });
  });
}

}  // namespace game
