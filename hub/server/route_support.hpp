#pragma once
// Helpers shared by the drovel and Gitea routes: events they record, replies
// they build, and the outgoing requests they send to outside servers.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.hpp"
#include "core/net/client.hpp"
#include "core/net/http.hpp"
#include "hub/server/app_state.hpp"

namespace pellmoor::server::routes {

// Stores the event and broadcasts it with its new id, on the store's writer
// after the commit, as every stored event is (so they reach the stream in
// the order of their ids); returns that id once broadcast, or the failure
// (callers that may ignore it do).
core::Result<std::int64_t> record_event(const AppState& state, HookEvent event);

// 200 with the value as compact JSON.
core::net::Response ok_json(const core::json::Json& body);

// The text as one URL path segment: every byte but ASCII letters, digits and
// "-_.~" percent-encoded, so "/", "?", "#" and "%" cannot leave the segment.
std::string path_segment(std::string_view text);

// A request that ends within `limit` (the state's outgoing_timeout).
core::net::HttpRequest outgoing(std::string method, std::string url, std::chrono::milliseconds limit);

}  // namespace pellmoor::server::routes
