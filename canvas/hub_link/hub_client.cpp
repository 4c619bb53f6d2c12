#include "canvas/hub_link/hub_client.hpp"

#include "canvas/hub_link/hub_cert.hpp"
#include "core/net/percent.hpp"

namespace tessaly::hub {

using core::json::Json;

core::Result<HubClient> HubClient::create(std::string host, std::uint16_t port, std::string_view cert_pem,
                                          std::string token, HubTimeouts timeouts) {
  auto cert = read_hub_cert(cert_pem);
  if (!cert) return std::unexpected(std::move(cert.error()));
  auto client = core::net::HttpClient::create(core::net::Trust::pinned(std::move(*cert)));
  if (!client) return core::fail("build hub HTTP client", std::move(client.error()));
  return HubClient(std::move(*client), std::move(host) + ":" + std::to_string(port), std::move(token), timeouts);
}

core::net::HttpRequest HubClient::request(std::string method, std::string url) const {
  core::net::HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.bearer(token_);
  r.timeout = timeouts_.request;
  r.max_reply_bytes = kHubReplyCap;
  return r;
}

void HubClient::send_json(core::net::HttpRequest request, JsonDone done) const {
  std::string url = request.url;
  client_.send_async(std::move(request),
                     [url = std::move(url), done = std::move(done)](core::Result<core::net::HttpResponse> answer) {
                       if (!answer) return done(std::unexpected(std::move(answer.error())));
                       if (!answer->ok()) return done(core::fail("HTTP " + answer->status_line() + " for " + url));
                       auto body = answer->ordered_json();
                       if (!body) return done(core::fail("invalid JSON from " + url + ": " + body.error().message()));
                       done(std::move(*body));
                     });
}

void HubClient::send_ignored(core::net::HttpRequest request, Done done) const {
  client_.send_async(std::move(request), [done = std::move(done)](core::Result<core::net::HttpResponse>) {
    if (done) done();
  });
}

void HubClient::post_event(std::string_view source_app, std::string_view session_id, std::string_view hook_event_type,
                           Json payload, Done done) const {
  core::json::OrderedJson body;
  body["source_app"] = source_app;
  body["session_id"] = session_id;
  body["hook_event_type"] = hook_event_type;
  body["payload"] = core::json::OrderedJson(std::move(payload));
  auto r = request("POST", base_url_ + "/events");
  r.header("Content-Type", "application/json");
  r.body = core::json::compact(body);
  send_ignored(std::move(r), std::move(done));
}

void HubClient::register_with_hub(Json body, Done done) const {
  send_ignored(std::move(request("POST", base_url_ + "/agents/register").json(body)), std::move(done));
}

void HubClient::ping(std::function<void(bool)> done) const {
  auto r = request("GET", base_url_ + "/health");
  r.timeout = timeouts_.health;
  client_.send_async(std::move(r), [done = std::move(done)](core::Result<core::net::HttpResponse> answer) {
    done(answer && answer->ok());
  });
}

void HubClient::get_recent(std::int64_t limit, JsonDone done) const {
  raw_get(base_url_ + "/events/recent?limit=" + std::to_string(limit), std::move(done));
}

void HubClient::get_events_by_source(std::string_view source_app, std::int64_t limit, JsonDone done) const {
  raw_get(base_url_ + "/events/recent?source_app=" + core::net::percent_encode(source_app) +
              "&limit=" + std::to_string(limit),
          std::move(done));
}

void HubClient::get_filter_options(JsonDone done) const {
  raw_get(base_url_ + "/events/filter-options", std::move(done));
}

void HubClient::clear_events(JsonDone done) const { raw_delete(base_url_ + "/events", std::move(done)); }

void HubClient::hitl_respond(std::int64_t event_id, Json response, JsonDone done) const {
  raw_post(base_url_ + "/events/" + std::to_string(event_id) + "/respond", std::move(response), std::move(done));
}

void HubClient::raw_get(std::string url, JsonDone done) const {
  send_json(request("GET", std::move(url)), std::move(done));
}

void HubClient::raw_post(std::string url, Json body, JsonDone done) const {
  send_json(std::move(request("POST", std::move(url)).json(body)), std::move(done));
}

void HubClient::raw_delete(std::string url, JsonDone done) const {
  send_json(request("DELETE", std::move(url)), std::move(done));
}

}  // namespace tessaly::hub
