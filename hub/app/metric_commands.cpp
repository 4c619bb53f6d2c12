/*
 * Runs two queries over the stored OTLP metric events and turns their rows into JSON arrays. Each
 * command opens its own connection, readies a statement and hands it to readable_rows with a
 * reader for a single row. A failure to open or prepare gives an empty array, not an error.
 */
#include "hub/app/metric_commands.hpp"

#include "hub/app/events_file.hpp"

namespace pellmoor::commands {
namespace {

using core::json::OrderedJson;
using core::shell::CommandResult;

// Each row that `read` can read, in order; a row it cannot read is passed
// over. A failed step ends the list: stepping on would start the statement
// again from its first row.
template <class Read>
OrderedJson readable_rows(core::sqlite::Statement& stmt, Read read) {
  OrderedJson out = OrderedJson::array();
  for (auto more = stmt.step(); more && *more; more = stmt.step())
    if (auto value = read(stmt)) out.push_back(std::move(*value));
  return out;
}

}  // namespace

CommandResult get_metric_names(const HubState& state) {
  auto db = open_events_read_only(state.data_dir);
  if (!db) return OrderedJson::array();
  // SQLite lets WHERE use the alias `mn`; the null test leaves out events whose payload names no
  // metric.
  auto stmt = db->prepare(
      "SELECT DISTINCT json_extract(payload, '$.metric_name') AS mn\n"
      "FROM events\n"
      "WHERE hook_event_type = 'otlp.metric' AND mn IS NOT NULL\n"
      "ORDER BY mn");
  if (!stmt) return OrderedJson::array();
  return readable_rows(*stmt, [](const core::sqlite::Statement& s) { return s.column_text(0); });
}

CommandResult get_metric_buckets(const HubState& state, const std::string& metric_name, std::int64_t bucket_minutes,
                                 std::int64_t limit) {
  std::int64_t width = 0;
  // Checked because signed overflow is undefined; 5 minutes give a width of 300000.
  if (__builtin_mul_overflow(bucket_minutes, std::int64_t{60'000}, &width)) return OrderedJson::array();
  auto db = open_events_read_only(state.data_dir);
  if (!db) return OrderedJson::array();
  // Integer division rounds a timestamp down to the start of its bucket: with a width of 300000,
  // 1000000 becomes 3 * 300000 = 900000.
  auto stmt = db->query(
      "SELECT (timestamp / ?1) * ?1 AS bucket,\n"
      "  SUM(CAST(json_extract(payload, '$.value') AS REAL)) AS total,\n"
      "  AVG(CAST(json_extract(payload, '$.value') AS REAL)) AS avg,\n"
      "  COUNT(*) AS count,\n"
      "  MAX(CAST(json_extract(payload, '$.value') AS REAL)) AS max_val\n"
      "FROM events\n"
      "WHERE hook_event_type = 'otlp.metric'\n"
      "AND json_extract(payload, '$.metric_name') = ?2\n"
      "GROUP BY bucket\n"
      "ORDER BY bucket DESC\n"
      "LIMIT ?3",
      width, metric_name, limit);
  if (!stmt) return OrderedJson::array();
  return readable_rows(*stmt, [](const core::sqlite::Statement& s) -> core::Result<OrderedJson> {
    core::sqlite::Row row(s);
    // The row hands out its columns in turn and a braced list is evaluated left to right, so these
    // members must keep the order of the SELECT.
    OrderedJson bucket{{"bucket_ms", row.int64()}, {"total", row.real()}, {"avg", row.real()}, {"count", row.int64()},
                {"max", row.real()}};
    return row.finish(std::move(bucket));
  });
}

}  // namespace pellmoor::commands
