#pragma once
// set_api_key, delete_api_key, has_api_key and get_api_key over a keyring
// (the desktop's at start-up, any SecretStore in tests).

#include <memory>
#include <vector>

#include "core/os/secrets/secret_store.hpp"
#include "core/shell/command_table.hpp"

namespace murmelle {

std::vector<core::shell::CommandEntry> keys_commands(std::shared_ptr<core::os::SecretStore> store);

}  // namespace murmelle
