/*
 * Builds HTTPS requests for the hub's routes and sends them through one HTTP client. request()
 * sets address, token, time limit and reply cap, and the operations then adjust the limit or add a
 * body. From there a request takes one of two ways: send_answer() hands the raw answer to the
 * callback, while send_json() first turns it into parsed JSON or an error. Only the health()
 * without a callback waits on the calling thread.
 */
#include "core/hub/hub_client.hpp"

#include "core/net/percent.hpp"

namespace core::hub {
namespace {

// Tests in order for a transport failure, a status that is not a success and a body that does not
// parse, so an error page is reported by its status and not as bad JSON.
HubClient::JsonAnswer json_of(const HubClient::Answer& answer, const std::string& url) {
  if (!answer) return std::unexpected(answer.error());
  if (!answer->ok()) return core::fail("HTTP " + answer->status_line() + " for " + url);
  auto body = answer->ordered_json();
  if (!body) return core::fail("invalid JSON from " + url + ": " + body.error().message());
  return std::move(*body);
}

}  // namespace

core::Result<HubClient> HubClient::create(Link link, Limits limits) {
  // A given certificate replaces the system's roots. It is moved out of `link`, which is a copy of
  // the caller's.
  auto trust = link.cert_pem ? core::net::Trust::pinned(std::move(*link.cert_pem)) : core::net::Trust::system_roots();
  auto client = core::net::HttpClient::create(std::move(trust), limits.connections);
  if (!client) return std::unexpected(std::move(client.error()));
  // Joins host and port, "localhost" and 4001 giving "localhost:4001"; the constructor puts the
  // scheme before it.
  return HubClient(std::move(*client), std::move(link.host) + ":" + std::to_string(link.port), std::move(link.token),
                   limits);
}

core::net::HttpRequest HubClient::request(std::string method, std::string_view path_and_query, Bearer bearer) const {
  core::net::HttpRequest r;
  r.method = std::move(method);
  // Plain concatenation: the path must begin with a slash and already be percent-encoded.
  r.url = base_url_ + std::string(path_and_query);
  if (bearer == Bearer::sent) r.bearer(token_);
  r.timeout = limits_.request;
  r.max_reply_bytes = limits_.reply_cap;
  return r;
}

void HubClient::send_answer(core::net::HttpRequest request, AnswerDone done) const {
  client_.send_async(std::move(request), [done = std::move(done)](Answer answer) {
    // The callback may be left out, as the default arguments of post_event() and register_agent()
    // do, and calling an empty std::function would throw.
    if (done) done(std::move(answer));
  });
}

core::net::HttpRequest HubClient::health_request(Bearer bearer) const {
  auto r = request("GET", "/health", bearer);
  // Replaces the general limit that request() has just set, so a probe can give up sooner than
  // other calls.
  r.timeout = limits_.health;
  return r;
}

void HubClient::health(AnswerDone done, Bearer bearer) const { send_answer(health_request(bearer), std::move(done)); }

HubClient::Answer HubClient::health() const { return client_.send(health_request(Bearer::omitted)); }

void HubClient::post_event(const Event& event, AnswerDone done) const {
  core::json::OrderedJson body;
  body["source_app"] = event.source_app;
  body["session_id"] = event.session_id;
  body["hook_event_type"] = event.hook_event_type;
  body["payload"] = core::json::OrderedJson(event.payload);
  // The key is left out altogether when there is no time, not sent as null.
  if (event.timestamp) body["timestamp"] = *event.timestamp;
  auto r = request("POST", "/events");
  r.header("Content-Type", "application/json");
  r.body = core::json::compact(body);
  r.timeout = limits_.post_event;
  send_answer(std::move(r), std::move(done));
}

void HubClient::register_agent(const core::json::OrderedJson& record, AnswerDone done) const {
  auto r = request("POST", "/agents/register");
  r.header("Content-Type", "application/json");
  r.body = core::json::compact(record);
  send_answer(std::move(r), std::move(done));
}

// The limit always comes last, so the "&" after the application never dangles:
// "/events/recent?source_app=canvas&limit=20", or "/events/recent?limit=20" without one.
std::string HubClient::recent_events_path(const RecentEvents& query) const {
  std::string path = "/events/recent?";
  if (query.source_app) path += "source_app=" + core::net::percent_encode(*query.source_app) + "&";
  return path + "limit=" + std::to_string(query.limit);
}

void HubClient::recent_events(const RecentEvents& query, JsonDone done) const {
  send_json(request("GET", recent_events_path(query)), std::move(done));
}

void HubClient::send_json(core::net::HttpRequest request, JsonDone done) const {
  // The address is copied before the request is moved away, because the error texts need it once
  // the answer arrives.
  std::string url = request.url;
  client_.send_async(std::move(request), [url = std::move(url), done = std::move(done)](Answer answer) {
    // Called without a test for emptiness, unlike in send_answer(), so `done` must hold a
    // function.
    done(json_of(answer, url));
  });
}

}  // namespace core::hub
