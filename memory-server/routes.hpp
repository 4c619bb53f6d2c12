#pragma once
// The memory server's HTTP routes (the MCP endpoint apart). Each one that
// reaches the database runs on the workers, never on an I/O thread.

#include "core/companion/workers.hpp"
#include "core/net/router.hpp"
#include "memory-server/services.hpp"

namespace neurovel {

core::net::RouteSet memory_routes(Services& services, core::companion::Workers& workers);

}  // namespace neurovel
