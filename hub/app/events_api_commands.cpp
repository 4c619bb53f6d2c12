/*
 * Turns each interface command into one HTTPS request and the reply into the command's result. The
 * public functions only choose method, path, query and body, starting from get(); call_api() adds
 * what is common to them: the client, the base address, the token and the time-out. It then sends
 * the request and parses the reply, and a failure at any of these steps comes back as its message
 * text.
 */
#include "hub/app/events_api_commands.hpp"

#include <algorithm>

#include "core/net/client.hpp"
#include "core/net/percent.hpp"

namespace pellmoor::commands {
namespace {

using core::json::Json;
using core::shell::CommandResult;

constexpr std::int64_t kDefaultRecentLimit = 300;
constexpr std::int64_t kMaxRecentLimit = 10000;

// See call_events_api; without `want_body` the reply is not read: null.
CommandResult call_api(const HubState& state, core::net::HttpRequest request, bool want_body) {
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(state.cert_pem));
  if (!client) return std::unexpected(client.error().message());
  // Callers pass a path only; a full address would be glued to the end of the base.
  request.url = state.api_base + request.url;
  request.bearer(state.api_token);
  // Fills a gap only, so a limit set by the caller, as in create_drovel_task(), stays.
  if (!request.timeout) request.timeout = state.api_timeout;
  auto reply = client->send(request);
  if (!reply) return std::unexpected(reply.error().message());
  // Leaving before the parser means that an empty or non-JSON reply body is no error for
  // clear_events().
  if (!want_body) return nullptr;
  auto body = reply->ordered_json();
  if (!body) return std::unexpected(body.error().message());
  return std::move(*body);
}

// The method stays at the request's default; callers that need DELETE or POST set it afterwards.
core::net::HttpRequest get(std::string path) {
  core::net::HttpRequest request;
  request.url = std::move(path);
  return request;
}

}  // namespace

CommandResult call_events_api(const HubState& state, core::net::HttpRequest request) {
  return call_api(state, std::move(request), true);
}

CommandResult clear_events(const HubState& state) {
  auto request = get("/events");
  request.method = "DELETE";
  return call_api(state, std::move(request), false);
}

CommandResult get_recent_events(const HubState& state, std::optional<std::int64_t> limit,
                                const std::optional<std::string>& source_app) {
  // An absent limit sends 300, 50 stays 50 and 25000 becomes 10000. Only the upper end is bounded
  // here.
  const std::int64_t sent = std::min(limit.value_or(kDefaultRecentLimit), kMaxRecentLimit);
  std::string path = "/events/recent?limit=" + std::to_string(sent);
  // Encoding keeps the name a single value: "a&b" goes out as "a%26b" and cannot begin another
  // parameter.
  if (source_app) path += "&source_app=" + core::net::percent_encode(*source_app);
  return call_api(state, get(std::move(path)), true);
}

CommandResult get_filter_options(const HubState& state) { return call_api(state, get("/events/filter-options"), true); }

CommandResult get_drovel_tasks(const HubState& state, const std::optional<std::string>& status) {
  std::string path = "/drovel/tasks";
  // Absent means no filter at all, while a present but empty status is still sent, as "?status=".
  if (status) path += "?status=" + core::net::percent_encode(*status);
  return call_api(state, get(std::move(path)), true);
}

CommandResult get_drovel_workers(const HubState& state, std::optional<std::uint64_t> ttl_secs,
                                 std::optional<bool> all) {
  std::string path = "/drovel/workers";
  // `all` set to false is the same as absent, so a ttl_secs of 60 then gives "?ttl_secs=60".
  if (all.value_or(false))
    path += "?all=true";
  else if (ttl_secs)
    path += "?ttl_secs=" + std::to_string(*ttl_secs);
  return call_api(state, get(std::move(path)), true);
}

CommandResult create_drovel_task(const HubState& state, const std::string& title, const std::string& role,
                                 const std::optional<std::string>& vm_id, const std::optional<std::string>& spec_id) {
  auto request = get("/drovel/tasks");
  request.method = "POST";
  // An absent id is sent as an explicit null, not left out. Both arms are wrapped in Json because
  // the conditional needs one common type.
  request.json({{"title", title},
                {"role", role},
                {"vm_id", vm_id ? Json(*vm_id) : Json(nullptr)},
                {"spec_id", spec_id ? Json(*spec_id) : Json(nullptr)}});
  // Twice the usual limit, so 5 s in the state would give 10 s here. It has to be set before
  // call_api(), which would otherwise fill in the state's own.
  request.timeout = 2 * state.api_timeout;
  return call_api(state, std::move(request), true);
}

}  // namespace pellmoor::commands
