#pragma once
// Passwords kept by the desktop's keyring, each found by its service and
// account. A password never appears in a log or an error text.

#include <optional>
#include <string>

#include "core/base/error.hpp"

namespace core::os {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when the keyring holds no password for the pair; an error only
  // when the keyring could not be asked.
  virtual Result<std::optional<std::string>> get(const std::string& service, const std::string& account) = 0;
  // Replaces a password already kept for the pair.
  virtual Status set(const std::string& service, const std::string& account, const std::string& secret) = 0;
  // False when there was none to remove.
  virtual Result<bool> remove(const std::string& service, const std::string& account) = 0;
};

}  // namespace core::os
