#pragma once
// A box container that places its children top to bottom.
#include <string>

#include "engine/ui/box_container.h"

namespace vz {

class VBoxContainer : public BoxContainer {
 public:
  explicit VBoxContainer(std::string name = "VBoxContainer") : BoxContainer(std::move(name), true) {}
};

}  // namespace vz
