/*
 * Starts the launcher with a window driver factory for the client.
 */
#include "apps/launcher.h"
#include "engine/os/frame_driver.h"

namespace app {
std::unique_ptr<vz::FrameDriver> make_client_driver();
}

int main(int argc, char** argv) { return app::run(argc, argv, false, &app::make_client_driver); }
