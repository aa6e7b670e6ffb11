// The client's window driver. Without a display it cannot open, and the
// launcher runs the tree headless instead.
#include "engine/os/frame_driver.h"
#include "engine/render/backend/window_driver.h"

namespace app {
std::unique_ptr<vz::FrameDriver> make_client_driver() { return std::make_unique<vz::WindowDriver>(); }
}  // namespace app
