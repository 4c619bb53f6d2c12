#pragma once

#include "core/base/log.hpp"

namespace pellmoor::server {

// The hub's logger: target "pellmoor"; messages carry their own bracketed prefix.
const core::log::Logger& hub_log();

}  // namespace pellmoor::server
