#pragma once
// Lays its children out in a row or a column, sharing spare room by stretch ratio.
#include <string>

#include "engine/ui/container.h"

namespace vz {

class BoxContainer : public Container {
 public:
  BoxContainer(std::string name, bool is_vertical) : Container(std::move(name)), vertical(is_vertical) {}
  bool vertical;
  enum class Alignment { BEGIN, CENTER, END } alignment = Alignment::BEGIN;
  int get_separation() const { return get_theme_constant("separation", 4); }
  void sort_children() override;
  glm::vec2 _get_minimum_size() const override;
};

}  // namespace vz
