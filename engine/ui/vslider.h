#pragma once
// A slider whose track runs bottom to top.
#include <string>

#include "engine/ui/range.h"
#include "engine/ui/slider.h"

namespace vz {

class VSlider : public Slider {
 public:
  explicit VSlider(std::string name = "VSlider") : Slider(std::move(name), true) {}
};

}  // namespace vz
