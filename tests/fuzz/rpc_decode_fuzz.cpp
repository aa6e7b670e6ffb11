// Remote-call frames from a peer: the frame parser, then the signature
// checks every handler relies on, then routing into a tree with the game's
// services registered, as a server and as a client receive them.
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
  using M = vz::Multiplayer;
  for (const vz::Variant& call : M::decode_frame(frame)) {
    if (!call.is_array() || call.size() != 3 || !call[2].is_array()) continue;
    for (auto t : {M::ARG_BOOL, M::ARG_INT, M::ARG_NUMBER, M::ARG_STRING, M::ARG_ARRAY, M::ARG_DICTIONARY,
                   M::ARG_VECTOR3, M::ARG_BINARY})
      M::check_args({t, M::ARG_ANY}, call[2]);
  }
  // The game's own handlers behind the router (no transport: a client's view).
  tree().extension<vz::Multiplayer>()._receive(1, frame);
  tree().extension<vz::Multiplayer>()._receive(7, frame);
  return 0;
}
