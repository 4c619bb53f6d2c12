#pragma once
// The interface's commands that go through the hub's own events API, as an
// outside client would: HTTPS to the API with the bearer token, trusting
// only the certificate the servers present. Replies pass through unchanged.

#include <cstdint>
#include <optional>
#include <string>

#include "core/net/client_message.hpp"
#include "core/shell/commands.hpp"
#include "hub/app/hub_state.hpp"

namespace pellmoor::commands {

// One request to the events API (`request.url` a path) with a client of its
// own that trusts only the servers' certificate: the reply's body as JSON
// whatever its status, or the client's or the parser's words. Without a
// time-out of its own the request gets the state's.
core::shell::CommandResult call_events_api(const HubState& state, core::net::HttpRequest request);

core::shell::CommandResult clear_events(const HubState& state);
// Asks for 300 events when `limit` is absent, and never for more than 10 000.
core::shell::CommandResult get_recent_events(const HubState& state, std::optional<std::int64_t> limit,
                                             const std::optional<std::string>& source_app);
core::shell::CommandResult get_filter_options(const HubState& state);
core::shell::CommandResult get_drovel_tasks(const HubState& state, const std::optional<std::string>& status);
// `all` wins over `ttl_secs`; neither leaves the window to the route.
core::shell::CommandResult get_drovel_workers(const HubState& state, std::optional<std::uint64_t> ttl_secs,
                                              std::optional<bool> all);
core::shell::CommandResult create_drovel_task(const HubState& state, const std::string& title, const std::string& role,
                                              const std::optional<std::string>& vm_id,
                                              const std::optional<std::string>& spec_id);

}  // namespace pellmoor::commands
