#include "hub/server/otlp_routes.hpp"
#include "hub/server/hub_log.hpp"

#include <memory>
#include <string_view>

#include "core/base/log.hpp"
#include "core/net/layers.hpp"
#include "core/net/request_reading.hpp"
#include "hub/server/otlp_withhold.hpp"

namespace pellmoor::server::otlp {
namespace {

using core::net::Request;
using core::net::Response;

using RowsFromBody = core::Result<std::vector<HookEvent>> (*)(std::string_view, Encoding, const core::Clock&);

// What tells the three signals apart: their decoder and their log texts.
struct Signal {
  RowsFromBody rows_from_body;
  std::string_view parse_label;
  std::string_view insert_label;
};

const Signal kTraces{trace_rows_from_body, "OTLP parse error", "OTLP insert"};
const Signal kMetrics{metric_rows_from_body, "OTLP metrics parse error", "OTLP metric insert"};
const Signal kLogs{log_rows_from_body, "OTLP logs parse error", "OTLP log insert"};

// The whole body is decoded before the first row is stored, so a body that
// does not decode leaves nothing behind; its rows commit together, and the
// reply waits for that commit.
void ingest(const AppState& state, const Request& req, const Signal& signal, VaultCalls& vault_calls,
            const core::net::Responder& respond) {
  auto body = core::net::read_body(req);
  if (!body) return respond(std::move(body.error()));
  auto rows = signal.rows_from_body(*body, encoding_of(req.headers), core::SystemClock::instance());
  if (!rows) {
    hub_log().warn("{}: {}", signal.parse_label, rows.error().message());
    return respond(Response::empty(400));
  }
  withhold_vault_replies(*rows, vault_calls);
  state.db->insert_all(std::move(*rows), [state, &signal, respond](core::Result<std::vector<InsertedRow>> stored) {
    if (!stored) {
      hub_log().error("{}: {}", signal.insert_label, stored.error().message());
      return respond(Response::empty(500));
    }
    // A refused row is logged and skipped, so the rows around it still go through.
    for (InsertedRow& row : *stored) {
      if (row.inserted) {
        state.broadcast(row.stored);
      } else {
        hub_log().error("{}: {}", signal.insert_label, row.inserted.error().message());
      }
    }
    respond(Response::json(200, "{}"));
  });
}

}  // namespace

Encoding encoding_of(const core::net::HeaderMap& headers) {
  const std::string* type = headers.first("content-type");
  if (type == nullptr) return Encoding::protobuf;
  for (unsigned char c : *type)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return Encoding::protobuf;
  return type->find("application/json") != std::string::npos ? Encoding::json : Encoding::protobuf;
}

std::shared_ptr<const core::net::Router> build_router(const AppState& state) {
  core::net::RouteSet guarded;
  // One memory of the vault's calls for the three signals: a call named in
  // the logs may have its answer in a later span.
  auto vault_calls = std::make_shared<VaultCalls>();
  for (auto [path, signal] : {std::pair{"/v1/traces", &kTraces}, {"/v1/metrics", &kMetrics}, {"/v1/logs", &kLogs}}) {
    guarded.route_async("POST", path, [state, signal, vault_calls](Request req, core::net::Responder respond) {
      ingest(state, req, *signal, *vault_calls, respond);
    });
  }
  guarded.layer(core::net::bearer_guard(state.token));
  auto router = std::make_shared<core::net::Router>();
  router->join(std::move(guarded)).layer(core::net::cors_permissive());
  return router;
}

}  // namespace pellmoor::server::otlp
