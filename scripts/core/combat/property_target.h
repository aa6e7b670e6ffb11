#pragma once
// A scene root whose named fields can be set from outside (the weapon
// factories tune projectiles this way). Answers false for a field it does
// not have, which then stays inert.
#include <string>

#include "engine/core/variant.h"

namespace game {

class PropertyTarget {
 public:
  virtual ~PropertyTarget() = default;
  virtual bool set_property(const std::string& name, const vz::Variant& value) = 0;
};

}  // namespace game
