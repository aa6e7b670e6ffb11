/*
 * Keeps secrets in a map; with fail_writes set, store returns before touching it, so an earlier
 * value for the key survives.
 */
#include "engine/os/memory_credential_store.h"

namespace vz {

std::optional<std::string> MemoryCredentialStore::load(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool MemoryCredentialStore::store(const std::string& key, const std::string& value) {
  if (fail_writes) return false;
  if (value.empty()) values_.erase(key);
  else values_[key] = value;
  return true;
}

}  // namespace vz
