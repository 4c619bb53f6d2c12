#pragma once

#include "core/base/log.hpp"

namespace lockmere {

// The vault's logger: target "lockmere"; messages carry their own bracketed
// prefix. The engine logs only warnings and errors, which go to standard
// error like every line of the vault.
const core::log::Logger& vault_log();

}  // namespace lockmere
