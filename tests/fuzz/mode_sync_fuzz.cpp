// A game mode's sync record as a client receives it from the network: any
// bytes that parse as JSON go to the capture-the-flag and turf copies, which
// must take what they can read and ignore the rest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "scripts/game_modes/ctf_mode.h"
#include "scripts/game_modes/sync_values.h"
#include "scripts/game_modes/turf_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vz::SceneTree* tree = [] {
    auto* t = new vz::SceneTree();
    return t;
  }();
  static vz::Node* arena = tree->get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
  static game::CTFMode* ctf = [] {
    auto* m = tree->get_root()->add_child(std::make_unique<game::CTFMode>());
    m->runs_rules = false;
    m->setup(arena, {-200.0f, 0.0f, 0.0f}, {200.0f, 0.0f, 0.0f});
    return m;
  }();
  static game::TurfMode* turf = [] {
    auto* m = tree->get_root()->add_child(std::make_unique<game::TurfMode>());
    m->runs_rules = false;
    m->setup(arena, {{0.0f, 0.0f, 0.0f}, {-1000.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}});
    return m;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  game::sync::parse_vec3(text);
  vz::Variant record = vz::Variant::parse(text, nullptr, false);
  if (record.is_discarded()) return 0;
  ctf->apply_sync_state(record);
  turf->apply_sync_state(record);
  // What was taken must read back.
  ctf->get_state_for_sync().dump();
  turf->get_state_for_sync().dump();
  tree->step(1.0 / 60.0);
  return 0;
}
