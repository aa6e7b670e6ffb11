#pragma once
// What other services need of the profile's settings: read with a default,
// store (which saves the profile).
#include <string>

#include "engine/core/variant.h"

namespace game {

class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual vz::Variant get_setting(const std::string& key, const vz::Variant& default_value) const = 0;
  virtual void set_setting(const std::string& key, const vz::Variant& value) = 0;
};

}  // namespace game
