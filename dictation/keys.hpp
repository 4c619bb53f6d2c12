#pragma once
// The user's API keys, one per service id, in the desktop's keyring under
// the service name com.tindleworks.murmelle with the id as the account.
// Nothing here keeps a key between calls, and no key reaches a log line.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.hpp"
#include "core/os/secrets/secret_store.hpp"

namespace murmelle {

inline constexpr std::string_view kKeyringService = "com.tindleworks.murmelle";

// The key kept for `service`, an empty one included; none on every failure
// of the keyring and for a secret that is not UTF-8.
std::optional<std::string> load_key(core::os::SecretStore& store, std::string_view service);

// Keeps `key` for `service`, replacing an earlier one; logs
// "Stored API key for: <service>" when it worked.
core::Status store_key(core::os::SecretStore& store, std::string_view service, const std::string& key);

// Removes the key of `service`; one that is not there is the error
// "No matching entry found in secure storage". Logs "Deleted API key for: <service>".
core::Status delete_key(core::os::SecretStore& store, std::string_view service);

}  // namespace murmelle
