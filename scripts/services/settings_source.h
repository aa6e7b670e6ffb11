#pragma once
// Read access to the client settings, for services that only read them.
#include <string>

#include "engine/core/variant.h"

namespace game {

using vz::Variant;

class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual Variant get_setting(const std::string& key, const Variant& default_value) const = 0;
};

}  // namespace game
