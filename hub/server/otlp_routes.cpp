#include "hub/server/otlp_routes.hpp"
#include "hub/server/hub_log.hpp"

#include <string_view>

#include "core/base/log.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::net::Request;
using core::net::Response;

// Inserts the row, then broadcasts it under its new id; a refused row is
// logged and skipped, so the rows around it still go through.
void store_and_announce(const AppState& state, HookEvent row, std::string_view insert_label) {
  auto id = state.db->insert(row);
  if (!id) {
    hub_log().error("{}: {}", insert_label, id.error().message());
    return;
  }
  row.id = *id;
  state.broadcast(WsMessage{std::move(row)});
}

using RowsFromBody = core::Result<std::vector<HookEvent>> (*)(std::string_view, Encoding, const core::Clock&);

// What tells the three signals apart: their decoder, their log texts, and
// how a decoded row reaches the store.
struct Signal {
  RowsFromBody rows_from_body;
  std::string_view parse_label;
  void (*emit)(const AppState&, HookEvent);
};

const Signal kTraces{trace_rows_from_body, "OTLP parse error",
                     [](const AppState& s, HookEvent row) { store_and_announce(s, std::move(row), "OTLP insert"); }};
const Signal kMetrics{metric_rows_from_body, "OTLP metrics parse error", [](const AppState& s, HookEvent row) {
                        emit_metric(s, std::move(row.source_app), row.timestamp.value_or(0), std::move(row.payload));
                      }};
const Signal kLogs{log_rows_from_body, "OTLP logs parse error",
                   [](const AppState& s, HookEvent row) { store_and_announce(s, std::move(row), "OTLP log insert"); }};

// The whole body is decoded before the first row is stored, so a body that
// does not decode leaves nothing behind.
Response ingest(const AppState& state, const Request& req, const Signal& signal) {
  auto body = core::net::read_body(req);
  if (!body) return std::move(body.error());
  auto rows = signal.rows_from_body(*body, encoding_of(req.headers), core::SystemClock::instance());
  if (!rows) {
    hub_log().warn("{}: {}", signal.parse_label, rows.error().message());
    return Response::empty(400);
  }
  for (HookEvent& row : *rows) signal.emit(state, std::move(row));
  return Response::json(200, "{}");
}

}  // namespace

Encoding encoding_of(const core::net::HeaderMap& headers) {
  const std::string* type = headers.first("content-type");
  if (type == nullptr) return Encoding::protobuf;
  for (unsigned char c : *type)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return Encoding::protobuf;
  return type->find("application/json") != std::string::npos ? Encoding::json : Encoding::protobuf;
}

void emit_metric(const AppState& state, std::string source_app, std::int64_t timestamp, core::json::Json payload) {
  HookEvent row;
  row.source_app = std::move(source_app);
  row.hook_event_type = "otlp.metric";
  row.payload = std::move(payload);
  row.timestamp = timestamp;
  store_and_announce(state, std::move(row), "OTLP metric insert");
}

std::shared_ptr<const core::net::Router> build_router(const AppState& state) {
  core::net::RouteSet guarded;
  guarded.route("POST", "/v1/traces", [state](Request& req) { return ingest(state, req, kTraces); })
      .route("POST", "/v1/metrics", [state](Request& req) { return ingest(state, req, kMetrics); })
      .route("POST", "/v1/logs", [state](Request& req) { return ingest(state, req, kLogs); })
      .layer(core::net::bearer_guard(state.token));
  auto router = std::make_shared<core::net::Router>();
  router->join(std::move(guarded)).layer(core::net::cors_permissive());
  return router;
}

}  // namespace pellmoor::server::otlp
