#pragma once
// Shows its SubViewport children's pictures in its rectangle. With
// `stretch` the viewports take the container's size.
#include "engine/ui/container.h"

namespace vz {

class SubViewport;

class SubViewportContainer : public Container {
 public:
  explicit SubViewportContainer(std::string name = "SubViewportContainer") : Container(std::move(name)) {}
  bool stretch = true;
  std::vector<SubViewport*> get_viewports() const;
  void sort_children() override;
  void _draw_self(Canvas& canvas) override;
};

}  // namespace vz
