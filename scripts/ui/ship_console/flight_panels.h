#pragma once
// Fills the console's columns with the flight panels, each at its slot of
// ShipConsole::PANEL_SLOTS: engines and hull on the left, the LED status
// read-out and the command line in the centre, weapons, warp and autopilot
// on the right. It also gives the console its alarm sounder, which plays
// the console's alarm level whether the console is open or closed.
namespace game {

class ShipConsole;

void place_flight_panels(ShipConsole& console);

}  // namespace game
