// Remote-call frames from a peer routed into a tree with the game's services
// registered: the checks of sender, target, method and arguments, then the
// handlers themselves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer.h"
#include "engine/os/platform.h"
#include "scripts/services/services.h"

namespace {

vz::SceneTree& tree() {
  static vz::SceneTree* t = [] {
    auto* made = new vz::SceneTree();
    made->os().quiet = true;
    made->os().set_feature("dedicated_server");
    game::add_global_services(*made);
    return made;
  }();
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  // The game's own handlers behind the router (no transport: a client's view).
  tree().extension<vz::Multiplayer>()._receive(1, frame);
  tree().extension<vz::Multiplayer>()._receive(7, frame);
  return 0;
}
