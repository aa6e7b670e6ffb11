#pragma once
// The web client's page-side probe: lets the page (and the browser test)
// find a control by its text and read where the game is, without knowing
// the screens' layout.
namespace vz {
class SceneTree;
}

namespace app {
void attach_web_bridge(vz::SceneTree* tree);
}
