#pragma once
#include <memory>

namespace vz {
class FrameDriver;
class SceneTree;
}  // namespace vz

namespace app {

// Builds the tree with the services and the entry scene, then runs it. The
// client passes a factory for its window driver; the server path and the
// headless build use the clock-paced driver.
using DriverFactory = std::unique_ptr<vz::FrameDriver> (*)();
int run(int argc, char** argv, bool headless_build, DriverFactory client_driver);

// Sets the tree up as the executables do (used by tests too).
void prepare_tree(vz::SceneTree& tree, int argc, char** argv, bool headless_build);

}  // namespace app
