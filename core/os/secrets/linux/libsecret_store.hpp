#pragma once
// The secret store through the Secret Service on the session bus
// (libsecret), in the default collection (the login keyring). Calls block
// until the service answers; keep them off the main thread.

#include <memory>

#include "core/os/secrets/secret_store.hpp"

namespace core::os {

std::unique_ptr<SecretStore> make_libsecret_store();

}  // namespace core::os
