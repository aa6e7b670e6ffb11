#pragma once
// A screen-space layer: the controls below it are drawn above (or below)
// the default layer 0 in the order of `layer`, and hit first when on top.
#include <glm/glm.hpp>

#include "engine/core/node.h"

namespace vz {

class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(std::string name = "CanvasLayer") : Node(std::move(name)) {}
  int layer = 1;
  bool visible = true;
  glm::vec2 offset{0.0f};
};

}  // namespace vz
