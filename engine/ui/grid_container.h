#pragma once
// Places its children in a grid of `columns` columns, each as wide as its widest cell.
#include <string>
#include <vector>

#include "engine/ui/container.h"

namespace vz {

class GridContainer : public Container {
 public:
  explicit GridContainer(std::string name = "GridContainer") : Container(std::move(name)) {}
  int columns = 1;
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;

 private:
  void measure(std::vector<float>& col_w, std::vector<float>& row_h) const;
};

}  // namespace vz
