// Worker heartbeats and list, the VM manager's URL, and the proxy to its /api/vms.

#include <limits>

#include "core/base/clock.hpp"
#include "core/base/log.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/drovel_routes.hpp"
#include "hub/server/hub_log.hpp"
#include "hub/server/requests.hpp"
#include "hub/server/route_support.hpp"
#include "hub/server/routes.hpp"

namespace pellmoor::server::routes {

// Built once on first use, so the returned reference stays valid for the rest of the run. The
// quoted names are the ones read from the query.
const core::json::RecordSchema<WorkersParams>& WorkersParams::schema() {
  using core::json::field;
  static const core::json::RecordSchema<WorkersParams> s{
      "WorkersParams", {field("ttl_secs", &WorkersParams::ttl_secs), field("all", &WorkersParams::all)}};
  return s;
}

// The age limit for the worker list in milliseconds, or none for no limit. `all=true` wins even
// when ttl_secs is given too; `all=false` counts the same as leaving it out.
std::optional<std::int64_t> worker_window_ms(const WorkersParams& params) {
  if (params.all.value_or(false)) return std::nullopt;
  // Only an absent value takes the default: ttl_secs=0 gives a window of 0.
  if (!params.ttl_secs) return kDefaultWorkerWindowMs;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Compared before multiplying, so the product can't pass the signed range. 60 gives 60000;
  // 9223372036854775 still fits as 9223372036854775000, and one second more gives kMax itself.
  return static_cast<std::int64_t>(*params.ttl_secs > kMax / 1000 ? kMax : *params.ttl_secs * 1000);
}

namespace {

using core::json::Json;
using core::net::Request;
using core::net::Responder;
using core::net::Response;

Response worker_heartbeat(const AppState& state, Request& req) {
  auto body = core::net::read_json<WorkerHeartbeat>(req);
  if (!body) return std::move(body.error());
  // The last field is the hub's own clock at arrival, so workers whose clocks differ are still
  // measured against one time.
  DrovelWorker worker{std::move(body->vm_id), std::move(body->role),    std::move(body->host),
                      body->port,             std::move(body->status),  std::move(body->task_id),
                      std::move(body->model), core::unix_ms_now()};
  // Stored first and broadcast after: a heartbeat the store refused is answered as a failure and
  // not announced to stream clients. The move into the message must also stay behind this call,
  // which still needs the worker.
  if (auto up = state.db->upsert_worker(worker); !up) return store_failure("worker_heartbeat", up.error());
  state.broadcast(WsMessage{std::move(worker)});
  return ok_json({{"ok", true}});
}

Response get_drovel_workers(const AppState& state, Request& req) {
  auto params = core::net::read_query<WorkersParams>(req);
  if (!params) return std::move(params.error());
  auto workers = state.db->get_workers(worker_window_ms(*params));
  if (!workers) return store_failure("get_drovel_workers", workers.error());
  // Starts as an array, so that no workers gives [] rather than null.
  Json list = Json::array();
  for (const auto& w : *workers) list.push_back(to_json(w));
  return ok_json(list);
}

Response drovel_configure(const AppState& state, Request& req) {
  auto body = core::net::read_json<DrovelConfigureBody>(req);
  if (!body) return std::move(body.error());
  if (auto set = state.db->set_drovel_config(body->url); !set) return store_failure("drovel_configure", set.error());
  hub_log().info("[drovel] configured api url={}", body->url);
  return ok_json({{"ok", true}});
}

// Sends one request to the VM manager and hands its answer to `done`; the
// failures before or while sending are answered here (500 or 502).
void to_manager(const AppState& state, std::string_view handler, core::net::HttpRequest request, std::string_view path,
                Responder respond, std::function<Response(const core::net::HttpResponse&)> done) {
  // Read anew for each request, so a URL set through drovel_configure applies from the next call
  // without a restart.
  auto base = state.db->get_drovel_config();
  if (!base) return respond(Response::empty(500));
  auto client = core::net::HttpClient::create();
  if (!client) return respond(Response::empty(500));
  // The two texts are joined as they are. The paths passed in begin with a slash, so the stored
  // URL is expected to end without one.
  request.url = base->value_or(std::string(kDefaultVmManagerUrl)) + std::string(path);
  request.timeout = state.outgoing_timeout;
  // The callback may run after this function has returned, so it owns a copy of the handler's name
  // instead of the string_view.
  client->send_async(std::move(request), [handler = std::string(handler), respond, done = std::move(done)](
                                             core::Result<core::net::HttpResponse> answer) {
    // No answer at all ends here with 502. An answer of whatever status goes to `done`, which
    // decides what it means.
    if (!answer) {
      hub_log().warn("{}: {}", handler, answer.error().message());
      return respond(Response::empty(502));
    }
    respond(done(*answer));
  });
}

// The manager's body as the hub's 200 answer, whatever the manager's status.
std::function<Response(const core::net::HttpResponse&)> pass_json(std::string handler) {
  // The closure owns the name, as it is called once the manager has answered, after the route's
  // handler is done.
  return [handler = std::move(handler)](const core::net::HttpResponse& answer) {
    auto value = answer.json();
    if (!value) {
      hub_log().warn("{} parse: {}", handler, value.error().message());
      return Response::empty(502);
    }
    return ok_json(*value);
  };
}

void drovel_get_vms(const AppState& state, Request, Responder respond) {
  to_manager(state, "drovel_get_vms", {}, "/api/vms", std::move(respond), pass_json("drovel_get_vms"));
}

void drovel_create_vm(const AppState& state, Request req, Responder respond) {
  // Checked as JSON, then passed on byte for byte.
  if (auto body = core::net::read_json_value(req); !body) return respond(std::move(body.error()));
  core::net::HttpRequest request;
  request.method = "POST";
  // Set by hand because the client's own headers aren't carried over; of its request, just the
  // body is.
  request.header("Content-Type", "application/json");
  request.body = std::move(req.body);
  to_manager(state, "drovel_create_vm", std::move(request), "/api/vms", std::move(respond),
             pass_json("drovel_create_vm"));
}

// Unlike the two handlers above, this one goes by the manager's status and never parses its body,
// so a success with an empty body still gets a JSON answer. The id in that answer is the one from
// the request's path.
void drovel_delete_vm(const AppState& state, Request req, Responder respond) {
  auto id = core::net::path_text(req, "id");
  if (!id) return respond(std::move(id.error()));
  core::net::HttpRequest request;
  request.method = "DELETE";
  to_manager(state, "drovel_delete_vm", std::move(request), "/api/vms/" + path_segment(*id), std::move(respond),
             [id = *id](const core::net::HttpResponse& answer) {
               if (!answer.ok()) {
                 hub_log().warn("drovel_delete_vm: upstream returned {}", answer.status_line());
                 return Response::empty(502);
               }
               return ok_json({{"ok", true}, {"vm_id", id}});
             });
}

}  // namespace

// Each handler holds its own copy of the state, so none depends on the caller's reference after
// registration. The three routes that call the manager are async: they get a Responder and answer
// later, while the others return their Response directly.
void add_worker_routes(core::net::RouteSet& guarded, const AppState& state) {
  guarded.route("POST", "/drovel/workers/heartbeat", [state](Request& req) { return worker_heartbeat(state, req); })
      .route("GET", "/drovel/workers", [state](Request& req) { return get_drovel_workers(state, req); })
      .route("POST", "/drovel/configure", [state](Request& req) { return drovel_configure(state, req); })
      .route_async("GET", "/drovel/vms", [state](Request req, Responder r) { drovel_get_vms(state, std::move(req), r); })
      .route_async("POST", "/drovel/vms",
                   [state](Request req, Responder r) { drovel_create_vm(state, std::move(req), r); })
      .route_async("DELETE", "/drovel/vms/{id}",
                   [state](Request req, Responder r) { drovel_delete_vm(state, std::move(req), r); });
}

}  // namespace pellmoor::server::routes
