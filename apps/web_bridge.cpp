#include "apps/web_bridge.h"

#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer_peer.h"
#include "engine/os/frame_driver.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/tab_container.h"
#include "scripts/game/arena.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/ships/base_ship.h"

namespace app {

namespace {
vz::SceneTree* g_tree = nullptr;
std::string g_reply;

nlohmann::json rect_json(glm::vec2 pos, glm::vec2 size) {
  return {{"x", pos.x}, {"y", pos.y}, {"w", size.x}, {"h", size.y}};
}

// The first visible control showing `text` (button text, a field's
// placeholder, a tab title, then a label's text) or named `text`, depth
// first; controls a player can press or type into come before labels.
nlohmann::json find(vz::Node* n, const std::string& text, bool labels, int& skip) {
  if (auto* c = dynamic_cast<vz::Control*>(n)) {
    if (!c->is_visible_in_tree()) return nullptr;
    const glm::vec2 pos = c->get_global_position(), size = c->size * c->get_global_scale();
    bool hit = false;
    if (auto* b = dynamic_cast<vz::Button*>(c)) hit = b->text == text || b->get_name() == text;
    if (auto* e = dynamic_cast<vz::LineEdit*>(c)) hit = e->placeholder_text == text || e->get_name() == text;
    if (auto* l = dynamic_cast<vz::Label*>(c)) hit = labels && l->text == text;
    if (hit && skip-- == 0) return rect_json(pos, size);
    if (auto* tabs = dynamic_cast<vz::TabContainer*>(c)) {
      for (int i = 0; i < tabs->get_tab_count(); ++i) {
        if (tabs->get_tab_title(i) != text) continue;
        const float y = tabs->get_tab_bar_height() * 0.5f;
        float first = -1.0f, last = -1.0f;
        for (float x = 0.0f; x < c->size.x; x += 2.0f)
          if (tabs->get_tab_at({x, y}) == i) {
            if (first < 0.0f) first = x;
            last = x;
          }
        if (first >= 0.0f && skip-- == 0) return rect_json(c->to_global({first, 0.0f}), {last - first, tabs->get_tab_bar_height()});
      }
    }
  }
  for (vz::Node* child : n->get_children()) {
    nlohmann::json r = find(child, text, labels, skip);
    if (!r.is_null()) return r;
  }
  return nullptr;
}
}  // namespace

void attach_web_bridge(vz::SceneTree* tree) { g_tree = tree; }

}  // namespace app

extern "C" {

// JSON {x, y, w, h} in page pixels of the nth (from 0) control found, or "null".
EMSCRIPTEN_KEEPALIVE const char* vz_find_control(const char* text, int nth) {
  const std::string t = text ? text : "";
  nlohmann::json r = nullptr;
  int skip = nth;
  if (app::g_tree) r = app::find(app::g_tree->get_root(), t, false, skip);
  skip = nth;
  if (app::g_tree && r.is_null()) r = app::find(app::g_tree->get_root(), t, true, skip);
  app::g_reply = r.dump();
  return app::g_reply.c_str();
}

// JSON: the current scene, whether an arena runs, the local ship, the peer
// id, the players known, and the frame figures.
EMSCRIPTEN_KEEPALIVE const char* vz_probe() {
  nlohmann::json out = nlohmann::json::object();
  if (vz::SceneTree* t = app::g_tree) {
    vz::Node* scene = t->get_current_scene();
    out["scene"] = scene ? scene->get_name() : "";
    auto stats = vz::web_frame_stats();
    out["frame_ms"] = stats.mean_ms;
    out["frame_interval_ms"] = stats.interval_ms;
    out["frames"] = stats.frames;
    if (auto* net = t->service<game::NetworkManager>()) out["peer_id"] = net->peer ? net->peer->get_unique_id() : 0;
    if (auto* gm = t->service<game::GameManager>()) {
      out["players"] = gm->players.size();
      auto* arena = dynamic_cast<game::Arena*>(gm->current_arena.get());
      out["arena"] = arena != nullptr;
      if (game::BaseShip* ship = arena ? arena->get_local_player() : nullptr) {
        const glm::vec3 p = ship->get_global_position();
        out["ship"] = {{"x", p.x}, {"z", p.z}, {"docked", ship->is_docked}};
      }
    }
  }
  app::g_reply = out.dump();
  return app::g_reply.c_str();
}
}
