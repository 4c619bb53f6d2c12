#pragma once
// Runs a companion server: HTTPS (HTTP/1.1 and 2) on the start's port on
// every interface, the routes wrapped in json_answers and the bearer guard
// (GET /health open), core/net's time limits and caps.

#include <memory>
#include <string>

#include "core/base/error.hpp"
#include "core/companion/server_start.hpp"
#include "core/net/listener.hpp"
#include "core/net/router.hpp"
#include "core/net/runtime.hpp"

namespace core::companion {

// `label` names the server in log lines ("thinkrel-server"). The router's
// sets carry their own body caps; this adds the outer layers.
Result<core::net::Listener> serve(core::net::Runtime& runtime, const ServerStart& start, core::net::Router router,
                                  std::string label);

// Blocks until SIGTERM or SIGINT; the program then stops its runtime and ends.
void wait_for_termination();

}  // namespace core::companion
