#pragma once
// Credentials held for the life of the process only (no keyring, and tests).
#include <map>

#include "engine/os/credential_store.h"

namespace vz {

class MemoryCredentialStore : public CredentialStore {
 public:
  bool is_persistent() const override { return false; }
  std::optional<std::string> load(const std::string& key) override;
  bool store(const std::string& key, const std::string& value) override;

  // Tests: make every write fail.
  bool fail_writes = false;
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace vz
