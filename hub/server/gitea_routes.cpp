// The Gitea settings, the proxy to its repositories and issues, and its webhook.
// The access token goes only into the Authorization header sent to Gitea:
// no reply, event or log line carries it.

#include "core/base/clock.hpp"
#include "core/base/log.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/requests.hpp"
#include "hub/server/hub_log.hpp"
#include "hub/server/route_support.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {
namespace {

using core::json::Json;
using core::json::OrderedJson;
using core::net::Request;
using core::net::Responder;
using core::net::Response;

// Builds an event of the hub's own, stamped with the current time. It has no id, and its
// session_id keeps the default.
HookEvent gitea_event(std::string type, Json payload) {
  HookEvent event;
  event.source_app = "Pellmoor";
  event.hook_event_type = std::move(type);
  event.payload = std::move(payload);
  event.timestamp = core::unix_ms_now();
  return event;
}

Response gitea_configure(const AppState& state, Request& req) {
  auto body = core::net::read_json<GiteaConfigureBody>(req);
  if (!body) return std::move(body.error());
  // The settings are stored first, so a failed write leaves neither a "gitea.configured" event nor
  // a log line.
  if (auto set = state.db->set_gitea_config(body->url, body->token, body->org); !set)
    return store_failure("gitea_configure", set.error());
  record_event(state, gitea_event("gitea.configured", {{"org", body->org}, {"url", body->url}}));
  hub_log().info("[gitea] configured org={} url={}", body->org, body->url);
  return ok_json({{"ok", true}});
}

Response gitea_get_config(const AppState& state) {
  auto config = state.db->get_gitea_config();
  if (!config) return store_failure("gitea_get_config", config.error());
  // The outer result tells whether the store could be read, the inner optional whether anything is
  // configured. Missing settings are a 404 here, but a 428 from the proxied reads.
  if (!*config) return Response::empty(404);
  OrderedJson reply;
  reply["org"] = (*config)->org;
  reply["url"] = (*config)->url;
  return Response::json(200, core::json::compact(reply));
}

// Refuses names that would change the shape of the path. With the owner ".." the path
// /api/v1/repos/../x/issues can be folded to /api/v1/x/issues, and percent-encoding does not help,
// as dots are ordinary URL characters. Other text passes and is left to path_segment.
bool usable_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// What one proxied read takes from the stored settings besides url and token.
struct GiteaRead {
  // The callbacks get the stored settings because the organisation of the repository list is known
  // only once those have been read.
  std::string handler;                                                 // log prefix
  std::function<std::vector<std::string>(const GiteaConfig&)> names;  // path segments, checked first
  std::function<std::string(const GiteaConfig&)> path;                 // after the stored url
  std::string event_type;                                              // recorded with `count` and
  std::function<Json(const GiteaConfig&)> event_fields;                // these fields
};

// Runs one proxied read: load the settings, check the names, send the request, then record an
// event and pass the JSON on. Each way out answers once: 500 when the store or the HTTP client
// fails, 428 when nothing is configured, 400 for an unusable name, 502 when Gitea cannot be
// reached or its answer is not JSON, else 200.
void gitea_fetch(const AppState& state, GiteaRead read, Responder respond) {
  auto stored = state.db->get_gitea_config();
  if (!stored) {
    hub_log().error("{} db: {}", read.handler, stored.error().message());
    return respond(Response::empty(500));
  }
  if (!*stored) return respond(Response::empty(428));
  GiteaConfig config = std::move(**stored);
  // Checked before read.path puts the same names into a URL.
  for (const auto& name : read.names(config))
    if (!usable_name(name)) return respond(Response::empty(400));
  auto client = core::net::HttpClient::create();
  if (!client) return respond(Response::empty(500));

  auto request = outgoing("GET", config.url + read.path(config), state.outgoing_timeout);
  request.header("Authorization", "token " + config.token);
  // Taken now because the callback does not capture config; that way the token is not kept there
  // while the answer is awaited.
  Json payload = read.event_fields(config);
  client->send_async(std::move(request), [state, read = std::move(read), payload = std::move(payload), respond](
                                             core::Result<core::net::HttpResponse> answer) mutable {
    if (!answer) {
      hub_log().warn("{} fetch: {}", read.handler, answer.error().message());
      return respond(Response::empty(502));
    }
    // Gitea's status is not examined: any JSON answer is passed on.
    auto value = answer->json();
    if (!value) {
      hub_log().warn("{} parse: {}", read.handler, value.error().message());
      return respond(Response::empty(502));
    }
    // An array of 3 items counts as 3. Anything else, such as an error object from Gitea, counts
    // as 0 but is still recorded and passed on.
    payload["count"] = value->is_array() ? static_cast<std::int64_t>(value->size()) : 0;
    record_event(state, gitea_event(read.event_type, std::move(payload)));
    // The reply is a 200 whatever status Gitea gave, so callers must tell an error by the shape of
    // the body.
    respond(ok_json(*value));
  });
}

void gitea_get_repos(const AppState& state, Responder respond) {
  // The organisation comes from the stored settings, so the request has no parameters. One page of
  // up to 50 repositories is asked for, and the recorded count covers that page alone.
  gitea_fetch(state,
              {"gitea_get_repos", [](const GiteaConfig& c) { return std::vector{c.org}; },
               [](const GiteaConfig& c) { return "/api/v1/orgs/" + path_segment(c.org) + "/repos?limit=50"; },
               "gitea.repos_fetched", [](const GiteaConfig& c) { return Json{{"org", c.org}}; }},
              std::move(respond));
}

void gitea_get_issues(const AppState& state, Request req, Responder respond) {
  auto params = core::net::read_query<GiteaIssuesParams>(req);
  if (!params) return respond(std::move(params.error()));
  // Each lambda below captures p by value, because gitea_fetch moves them into a callback that can
  // outlive this function.
  const GiteaIssuesParams p = std::move(*params);
  gitea_fetch(state,
              {"gitea_get_issues", [p](const GiteaConfig&) { return std::vector{p.owner, p.repo}; },
               [p](const GiteaConfig&) {
                 // Owner and repo go through path_segment one by one, so that the slashes between
                 // them stay separators. The query asks for open issues and leaves pull requests
                 // out.
                 return "/api/v1/repos/" + path_segment(p.owner) + "/" + path_segment(p.repo) +
                        "/issues?state=open&type=issues&limit=50";
               },
               "gitea.issues_fetched",
               [p](const GiteaConfig&) { return Json{{"owner", p.owner}, {"repo", p.repo}}; }},
              std::move(respond));
}

// `object[key]` when it holds a string, else empty text.
std::string text_at(const Json& object, const char* key) {
  // Deliveries come from outside, so a missing key or a value of another type gives empty text
  // instead of an exception.
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The `field` strings of the objects in `object[key]`, other elements skipped.
std::vector<std::string> names_at(const Json& object, const char* key, const char* field) {
  // For the key "labels" and the field "name", [{"name":"bug"}, 7, {"id":1}] gives just "bug". A
  // missing key or a value that is not an array gives an empty list.
  std::vector<std::string> out;
  if (!object.is_object()) return out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& element : *it) {
    if (!element.is_object()) continue;
    auto name = element.find(field);
    if (name != element.end() && name->is_string()) out.push_back(name->get<std::string>());
  }
  return out;
}

// The issue's number, or 0 when it is missing, not an integer or too large for the signed field;
// 12.0 and "12" both give 0.
std::int64_t issue_number(const Json& issue) {
  if (!issue.is_object()) return 0;
  auto it = issue.find("number");
  if (it == issue.end()) return 0;
  // An unsigned value also counts as an integer, so it is ruled out here and gets the range check
  // below. What remains is negative or stored as signed, and fits as it is.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  // 9223372036854775807 still passes; one more gives 0 instead of wrapping to a negative number.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  return 0;
}

// The delivery must be an object that holds "issue", since [] on a const object does not add a
// missing key; gitea_webhook checks this first. The issue itself may be of any type, and then
// leaves its fields empty or 0.
BoardUpdateMsg board_update(const Json& delivery) {
  BoardUpdateMsg msg;
  const Json& issue = delivery["issue"];
  msg.action = delivery.contains("action") && delivery["action"].is_string() ? delivery["action"].get<std::string>()
                                                                             : "unknown";
  msg.repo = delivery.contains("repository") ? text_at(delivery["repository"], "name") : "";
  msg.issue_number = issue_number(issue);
  msg.issue_title = text_at(issue, "title");
  msg.issue_body = text_at(issue, "body");
  msg.labels = names_at(issue, "labels", "name");
  msg.assignees = names_at(issue, "assignees", "login");
  msg.html_url = text_at(issue, "html_url");
  msg.updated_at = text_at(issue, "updated_at");
  return msg;
}

// ["a", "b"]
std::string quoted_list(const std::vector<std::string>& names) {
  // dump() adds the quotes and escapes those inside a name, so a label cannot blur where one entry
  // ends and the next begins.
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + Json(names[i]).dump();
  return out + "]";
}

Response gitea_webhook(const AppState& state, Request& req) {
  // The token is compared before the body is read, so an unauthorised sender gets a 401 whatever
  // it posted.
  if (!core::net::bearer_matches(req.headers, state.token)) return Response::empty(401);
  auto delivery = core::net::read_json_value(req);
  if (!delivery) return std::move(delivery.error());
  // Valid JSON about something other than an issue is acknowledged and dropped, so the sender does
  // not see a failed delivery.
  if (!delivery->is_object() || !delivery->contains("issue")) return Response::empty(200);
  BoardUpdateMsg msg = board_update(*delivery);
  hub_log().debug("[webhook/gitea] action={} repo={} issue=#{} labels={}", msg.action, msg.repo, msg.issue_number,
            quoted_list(msg.labels));
  // msg is moved away here, so the log line has to come before. The update is only broadcast; this
  // handler records no event for it.
  state.broadcast(WsMessage{std::move(msg)});
  return Response::empty(200);
}

}  // namespace

// The two reads that wait for Gitea are asynchronous routes and answer through their Responder;
// the settings routes return their reply directly.
void add_gitea_routes(core::net::RouteSet& guarded, const AppState& state) {
  guarded.route("POST", "/gitea/configure", [state](Request& req) { return gitea_configure(state, req); })
      .route("GET", "/gitea/config", [state](Request&) { return gitea_get_config(state); })
      .route_async("GET", "/gitea/repos", [state](Request, Responder r) { gitea_get_repos(state, std::move(r)); })
      .route_async("GET", "/gitea/issues",
                   [state](Request req, Responder r) { gitea_get_issues(state, std::move(req), std::move(r)); });
}

// Kept apart from add_gitea_routes so that the webhook can go into another route set; its handler
// does its own token check.
void add_gitea_webhook(core::net::RouteSet& public_routes, const AppState& state) {
  public_routes.route("POST", "/webhooks/gitea", [state](Request& req) { return gitea_webhook(state, req); });
}

}  // namespace pellmoor::server::routes
