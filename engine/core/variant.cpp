/*
 * Appends a pair to a JSON object without searching for its key.
 */
#include "engine/core/variant.h"

#include <cassert>
#include <nlohmann/json.hpp>
#include <vector>

namespace vz {

void append_new_key(Variant& object, std::string key, Variant value) {
  if (object.is_null()) object = Variant::object();
  assert(object.find(key) == object.end());
  // The ordered object derives from a vector of pairs, and the vector's own emplace_back compares
  // no keys.
  std::vector<Variant::object_t::value_type>& pairs = object.get_ref<Variant::object_t&>();
  pairs.emplace_back(std::move(key), std::move(value));
}

}  // namespace vz
