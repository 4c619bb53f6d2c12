#include "canvas/hub_link/hub_commands.hpp"
#include "canvas/hub_link/registration.hpp"

namespace tessaly::hub {

using core::json::Json;

namespace {

std::unexpected<std::string> not_configured() { return std::unexpected(std::string("Pellmoor not configured")); }

}  // namespace

void with_hub(const HubState& state, Reply reply,
              const std::function<void(const HubClient&, HubClient::JsonDone)>& operation) {
  auto client = state.get();
  if (!client) return reply(not_configured());
  operation(*client, [reply = std::move(reply)](core::Result<core::json::OrderedJson> answer) {
    if (!answer) return reply(std::unexpected(answer.error().message()));
    reply(std::move(*answer));
  });
}

void hub_ping(const HubState& state, std::function<void(bool)> done) {
  auto client = state.get();
  if (!client) return done(false);
  client->ping(std::move(done));
}

void hub_health(const HubState& state, Reply reply) {
  auto client = state.get();
  if (!client) return reply(not_configured());
  client->ping([reply = std::move(reply)](bool up) { reply(Json{{"status", up ? "ok" : "unreachable"}}); });
}

void hub_get_recent(const HubState& state, std::optional<std::int64_t> limit, Reply reply) {
  with_hub(state, std::move(reply),
           [&](const HubClient& c, HubClient::JsonDone done) { c.get_recent(limit.value_or(300), std::move(done)); });
}

void hub_get_by_source(const HubState& state, std::string source_app, std::optional<std::int64_t> limit, Reply reply) {
  with_hub(state, std::move(reply), [&](const HubClient& c, HubClient::JsonDone done) {
    c.get_events_by_source(source_app, limit.value_or(500), std::move(done));
  });
}

void hub_get_filter_options(const HubState& state, Reply reply) {
  with_hub(state, std::move(reply),
           [](const HubClient& c, HubClient::JsonDone done) { c.get_filter_options(std::move(done)); });
}

void hub_clear_events(const HubState& state, Reply reply) {
  with_hub(state, std::move(reply),
           [](const HubClient& c, HubClient::JsonDone done) { c.clear_events(std::move(done)); });
}

Json hitl_body(Json response) {
  if (!response.is_object() || !response.contains("approved") || !response["approved"].is_boolean()) return response;
  for (const char* key : {"response", "permission", "choice"})
    if (response.contains(key)) return response;
  const bool approved = response["approved"].get<bool>();
  response["permission"] = approved;
  if (auto reason = response.find("reason");
      !approved && reason != response.end() && reason->is_string() && !reason->get_ref<const std::string&>().empty())
    response["response"] = "denied: " + reason->get<std::string>();
  return response;
}

void hub_hitl_respond(const HubState& state, std::int64_t event_id, Json response, Reply reply) {
  with_hub(state, std::move(reply), [&](const HubClient& c, HubClient::JsonDone done) {
    c.hitl_respond(event_id, hitl_body(std::move(response)), std::move(done));
  });
}

void hub_post_event(const HubState& state, std::string hook_event_type, Json payload, Reply reply) {
  auto client = state.get();
  if (!client) return reply(not_configured());
  client->post_event(kSourceApp, kSessionId, hook_event_type, std::move(payload),
                     [reply = std::move(reply)] { reply(Json(nullptr)); });
}

}  // namespace tessaly::hub
