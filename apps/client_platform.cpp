// The client's window driver, with the sound device opened beside the window.
// Without a display it cannot open, and the launcher runs the tree headless
// instead.
#include "engine/audio/backend/openal_backend.h"
#include "engine/os/frame_driver.h"
#include "engine/render/backend/window_driver.h"

namespace app {

namespace {
class ClientDriver : public vz::FrameDriver {
 public:
  bool open(vz::SceneTree& tree) override {
    if (!window_.open(tree)) return false;
    // No sound device is not fatal: the silent backend stays.
    vz::install_openal_audio(tree);
    return true;
  }
  void begin_frame(vz::SceneTree& tree) override { window_.begin_frame(tree); }
  void end_frame(vz::SceneTree& tree) override { window_.end_frame(tree); }

 private:
  vz::WindowDriver window_;
};
}  // namespace

std::unique_ptr<vz::FrameDriver> make_client_driver() { return std::make_unique<ClientDriver>(); }

}  // namespace app
