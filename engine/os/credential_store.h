#pragma once
// Protected storage for small secrets (login tokens): the desktop keyring
// where one answers. Values never touch a clear-text file.
#include <memory>
#include <optional>
#include <string>

namespace vz {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // True when stored values outlive the process.
  virtual bool is_persistent() const = 0;
  // Nothing stored under `key` (or the store could not be read): empty.
  virtual std::optional<std::string> load(const std::string& key) = 0;
  // An empty value removes the entry.
  virtual bool store(const std::string& key, const std::string& value) = 0;

  // The platform's protected storage for `application`, scoped to the
  // per-user data folder in force; null when no such storage answers. Never
  // blocks for long: the keyring's presence is checked with a short time-out.
  static std::unique_ptr<CredentialStore> open_platform(const std::string& application);
};

}  // namespace vz
