#pragma once
#include <string>

#include "engine/ui/container.h"

namespace vz {

// Insets its children by the "margin_left/top/right/bottom" constants.
class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = "MarginContainer") : Container(std::move(name)) {}
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
};

}  // namespace vz
