// The client's window driver. Until the window backend exists the client
// runs its tree headless.
#include "engine/os/frame_driver.h"

namespace app {
std::unique_ptr<vz::FrameDriver> make_client_driver() { return nullptr; }
}  // namespace app
