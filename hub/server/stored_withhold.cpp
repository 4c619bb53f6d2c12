#include "hub/server/stored_withhold.hpp"

#include <limits>
#include <vector>

#include "core/base/vault_replies.hpp"
#include "hub/server/otlp_withhold.hpp"
#include "hub/server/stored_json.hpp"

namespace pellmoor::server {
namespace {

using core::json::Json;
using core::sqlite::Database;
using core::sqlite::Statement;

// Every row that could hold a vault call, a superset of them: LIKE compares
// ASCII without regard to case, and `_` matches any character. OTLP rows are
// found by the tool's name, by an MCP tool's server named in a log event's
// parameters, or, for a model request's span, by the answers it holds, which
// name the call by its tool_use id alone.
constexpr std::string_view kCandidates =
    "SELECT id, hook_event_type, payload FROM events WHERE payload LIKE '%mcp__lockmere__%' OR "
    "payload LIKE '%mcp_server_name%' OR (hook_event_type = 'otlp.span' AND payload LIKE '%[TOOL RESULT: %') "
    "ORDER BY id";

struct StoredRow {
  std::int64_t id = 0;
  HookEvent event;
};

core::Result<StoredRow> read_row(const Statement& stmt) {
  core::sqlite::Row row(stmt);
  StoredRow stored{.id = row.int64()};
  stored.event.hook_event_type = row.text();
  stored.event.payload = parse_stored_json(row.text());
  return row.finish(std::move(stored));
}

bool is_telemetry(const HookEvent& event) { return event.hook_event_type.starts_with("otlp."); }

// The row with the rule applied: the hook input's, or the telemetry's with
// the vault's calls that every candidate row names.
void withhold_row(HookEvent& event, otlp::VaultCalls& calls) {
  if (!is_telemetry(event)) {
    core::vault_replies::withhold(event.payload);
    return;
  }
  std::vector<HookEvent> one{std::move(event)};
  otlp::withhold_vault_replies(one, calls);
  event = std::move(one.front());
}

core::Status rewrite(Database& db) {
  // A telemetry row may name a call whose answer an earlier row holds: the
  // calls are learnt from every candidate before any row is rewritten.
  otlp::VaultCalls calls(std::numeric_limits<std::size_t>::max());
  std::vector<std::int64_t> candidates;
  auto found = db.prepare(kCandidates);
  if (!found) return std::unexpected(found.error());
  auto learnt = found->each(read_row, [&](StoredRow&& row) {
    candidates.push_back(row.id);
    if (is_telemetry(row.event)) otlp::learn_vault_calls(row.event.payload, calls);
    return true;
  });
  if (!learnt) return learnt;
  for (const std::int64_t id : candidates) {
    auto row = db.first_row(read_row, "SELECT id, hook_event_type, payload FROM events WHERE id = ?", id);
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    const Json before = (*row)->event.payload;
    withhold_row((*row)->event, calls);
    if ((*row)->event.payload == before) continue;
    if (auto updated =
            db.run("UPDATE events SET payload = ? WHERE id = ?", core::json::compact((*row)->event.payload), id);
        !updated)
      return updated;
  }
  return {};
}

}  // namespace

core::sqlite::Migration withhold_stored_vault_values() {
  return {
      .name = "withhold the vault's values in stored events",
      .step =
          [](Database& db) -> core::Status {
        // Freed space is zeroed while the rows are rewritten, so no page keeps the old texts.
        auto was = db.first_row(core::sqlite::only_int64, "PRAGMA secure_delete");
        if (!was) return std::unexpected(was.error());
        if (auto on = db.exec("PRAGMA secure_delete = ON"); !on) return on;
        auto rewritten = rewrite(db);
        auto restored = db.exec("PRAGMA secure_delete = " + std::to_string(was->value_or(0)));
        return rewritten ? restored : rewritten;
      },
  };
}

}  // namespace pellmoor::server
