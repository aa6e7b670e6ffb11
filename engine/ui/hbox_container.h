#pragma once
// A box container that places its children left to right.
#include <string>

#include "engine/ui/box_container.h"

namespace vz {

class HBoxContainer : public BoxContainer {
 public:
  explicit HBoxContainer(std::string name = "HBoxContainer") : BoxContainer(std::move(name), false) {}
};

}  // namespace vz
