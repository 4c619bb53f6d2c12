/*
 * Turns the canvas's hub operations into calls on the suite's hub client, which does the sending.
 * create() gets the certificate through read_hub_cert first and builds the underlying client only
 * when that succeeds. Events, registration, health and event lists use that client's own
 * operations, while filter options, clearing and responses go through raw_get, raw_delete and
 * raw_post, which build a request and hand its JSON answer to the callback.
 */
#include "canvas/hub_link/hub_client.hpp"

#include "canvas/hub_link/hub_cert.hpp"

namespace tessaly::hub {

using core::json::Json;

core::Result<HubClient> HubClient::create(std::string host, std::uint16_t port, std::string_view cert_pem,
                                          std::string token, HubTimeouts timeouts) {
  auto cert = read_hub_cert(cert_pem);
  if (!cert) return std::unexpected(std::move(cert.error()));
  // With the default HubTimeouts, health gets 3000 ms, while event posts and the other requests
  // share the 15000 ms of `request`.
  auto client = core::hub::HubClient::create(
      {.host = std::move(host), .port = port, .token = std::move(token), .cert_pem = std::move(*cert)},
      {.health = timeouts.health,
       .post_event = timeouts.request,
       .request = timeouts.request,
       .reply_cap = core::hub::kEventListReplyCap});
  if (!client) return core::fail("build hub HTTP client", std::move(client.error()));
  return HubClient(std::move(*client));
}

void HubClient::post_event(std::string_view source_app, std::string_view session_id, std::string_view hook_event_type,
                           Json payload, Done done) const {
  // The views are copied into strings because this call returns before the request is over, when
  // the caller's buffers may be gone.
  hub_.post_event({.source_app = std::string(source_app),
                   .session_id = std::string(session_id),
                   .hook_event_type = std::string(hook_event_type),
                   .payload = std::move(payload)},
                  [done = std::move(done)](auto) {
                    // The answer is ignored, so success and failure both lead here. The test is
                    // needed because calling an empty std::function throws.
                    if (done) done();
                  });
}

void HubClient::register_with_hub(Json body, Done done) const {
  hub_.register_agent(core::json::OrderedJson(std::move(body)), [done = std::move(done)](auto) {
    if (done) done();
  });
}

void HubClient::ping(std::function<void(bool)> done) const {
  // `done` is called without a test for emptiness, unlike in post_event, so callers must pass a
  // callable one.
  hub_.health([done = std::move(done)](core::hub::HubClient::Answer answer) { done(answer && answer->ok()); },
              core::hub::Bearer::sent);
}

void HubClient::get_recent(std::int64_t limit, JsonDone done) const {
  hub_.recent_events({.limit = limit}, std::move(done));
}

void HubClient::get_events_by_source(std::string_view source_app, std::int64_t limit, JsonDone done) const {
  hub_.recent_events({.source_app = std::string(source_app), .limit = limit}, std::move(done));
}

void HubClient::get_filter_options(JsonDone done) const {
  raw_get("/events/filter-options", std::move(done));
}

void HubClient::clear_events(JsonDone done) const { raw_delete("/events", std::move(done)); }

void HubClient::hitl_respond(std::int64_t event_id, Json response, JsonDone done) const {
  // Event 42 is answered with a POST to /events/42/respond.
  raw_post("/events/" + std::to_string(event_id) + "/respond", std::move(response), std::move(done));
}

void HubClient::raw_get(std::string_view path_and_query, JsonDone done) const {
  hub_.send_json(hub_.request("GET", path_and_query), std::move(done));
}

void HubClient::raw_post(std::string_view path_and_query, Json body, JsonDone done) const {
  hub_.send_json(std::move(hub_.request("POST", path_and_query).json(body)), std::move(done));
}

void HubClient::raw_delete(std::string_view path_and_query, JsonDone done) const {
  hub_.send_json(hub_.request("DELETE", path_and_query), std::move(done));
}

}  // namespace tessaly::hub
