#pragma once
// A slider whose track runs left to right.
#include <string>

#include "engine/ui/range.h"
#include "engine/ui/slider.h"

namespace vz {

class HSlider : public Slider {
 public:
  explicit HSlider(std::string name = "HSlider") : Slider(std::move(name), false) {}
};

}  // namespace vz
