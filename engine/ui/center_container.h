#pragma once
#include <string>

#include "engine/ui/container.h"

namespace vz {

// Centres each child at its minimum size.
class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
  void sort_children() override;
};

}  // namespace vz
