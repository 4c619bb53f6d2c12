/*
 * Builds the status page's lines by joining three sources on the module name: the poller's
 * verdicts, a tally of recent events from the events API, and figures read from the event store.
 * The Drovemark line is made whole in store_figures, since its health comes from worker rows and
 * not from a probe. A source that fails falls back to empty values and leaves the others' figures
 * in place.
 */
#include "hub/app/module_stats.hpp"

#include <chrono>
#include <map>
#include <set>

#include "hub/app/events_api_commands.hpp"
#include "hub/app/events_file.hpp"

namespace pellmoor::commands {
namespace {

using core::json::OrderedJson;

// These names are join keys: they must equal the row names of HealthState, the events'
// `source_app` and the `app` column of registered_agents letter for letter. Their order is the
// order of the lines.
constexpr const char* kModules[] = {"Lockmere", "Thinkrel",    "Neurovel", "Termvale",
                                    "Murmelle", "Claude Code", "Tessaly",  "Drovemark"};
constexpr std::int64_t kRecentWorkerMs = 60'000;

struct Traffic {
  std::int64_t count = 0;
  std::int64_t newest = 0;
};

// Zero stands for "no time known" throughout, so the page gets null instead of a date in 1970.
OrderedJson when(std::int64_t ms) { return ms > 0 ? OrderedJson(ms) : OrderedJson(nullptr); }

// Per source application, over the newest 10 000 events.
std::map<std::string, Traffic> recent_traffic(const HubState& state) {
  core::net::HttpRequest request;
  request.url = "/events/recent?limit=10000";
  request.timeout = std::chrono::seconds(3);
  auto events = call_events_api(state, std::move(request));
  std::map<std::string, Traffic> traffic;
  if (!events || !events->is_array()) return traffic;
  for (const OrderedJson& e : *events) {
    const auto source = core::json::string_member(e, "source_app").value_or("");
    if (source.empty()) continue;
    // A time that is missing or not a signed 64-bit whole number counts as 0.
    const auto ts = e.find("timestamp");
    // is_number_integer also accepts unsigned values, so those above INT64_MAX are ruled out
    // before the conversion could turn them negative. The event itself is still counted.
    const bool whole = ts != e.end() && ts->is_number_integer() &&
                       !(ts->is_number_unsigned() && ts->get<std::uint64_t>() > INT64_MAX);
    const std::int64_t time = whole ? ts->get<std::int64_t>() : 0;
    // A first event creates a zeroed entry; taking the maximum makes the result independent of the
    // order of the events.
    Traffic& t = traffic[source];
    ++t.count;
    t.newest = std::max(t.newest, time);
  }
  return traffic;
}

struct StoreFigures {
  std::set<std::string> registered;
  OrderedJson drovemark;
};

std::int64_t count_or_zero(core::sqlite::Database& db, std::string_view sql, auto... values) {
  // The outer test catches a failed query, the inner one a query without a row; both read as 0.
  auto n = db.first_row(core::sqlite::only_int64, sql, values...);
  return n && *n ? **n : 0;
}

StoreFigures store_figures(const HubState& state, std::int64_t now_ms) {
  auto db = open_events_read_only(state.data_dir);
  // Without the store the set of registered names is empty too, so no module shows as registered.
  if (!db)
    return {{}, OrderedJson{{"name", "Drovemark"}, {"health", "unknown"}, {"detail", "db error"}, {"event_count", 0},
                 {"last_rx_ms", nullptr}, {"is_registered", false}}};
  StoreFigures figures;
  if (auto stmt = db->prepare("SELECT app FROM registered_agents"))
    for (auto more = stmt->step(); more && *more; more = stmt->step())
      if (auto app = stmt->column_text(0)) figures.registered.insert(*app);
  // The cutoff is inclusive: at `now_ms` 1000000, a worker last seen at 940000 still counts.
  const std::int64_t recent = count_or_zero(*db, "SELECT COUNT(*) FROM drovel_workers WHERE last_seen >= ?1",
                                            now_ms - kRecentWorkerMs);
  const std::int64_t all = count_or_zero(*db, "SELECT COUNT(*) FROM drovel_workers");
  std::int64_t task_events = 0, newest_task = 0;
  // An aggregate without GROUP BY gives one row even when no event matches. MAX is then NULL,
  // hence the optional read that turns into 0.
  auto tasks = db->first_row(
      [](const core::sqlite::Statement& s) -> core::Result<std::pair<std::int64_t, std::int64_t>> {
        auto count = s.column_int64(0);
        if (!count) return std::unexpected(count.error());
        auto newest = s.column_optional_int64(1);
        return std::pair{*count, newest ? newest->value_or(0) : 0};
      },
      "SELECT COUNT(*), MAX(timestamp) FROM events WHERE hook_event_type LIKE 'task.%'");
  if (tasks && *tasks) std::tie(task_events, newest_task) = **tasks;
  // Two recent workers of five give "healthy" and "2/5 workers", none of five "idle", and an empty
  // table "unhealthy" and not registered.
  figures.drovemark = OrderedJson{{"name", "Drovemark"},
                       {"health", recent > 0 ? "healthy" : all > 0 ? "idle" : "unhealthy"},
                       {"detail", std::to_string(recent) + "/" + std::to_string(all) + " workers"},
                       {"event_count", task_events},
                       {"last_rx_ms", when(newest_task)},
                       {"is_registered", all > 0}};
  return figures;
}

}  // namespace

core::shell::CommandResult get_module_stats(const HubState& state, const HealthState& health, std::int64_t now_ms) {
  std::map<std::string, AgentStatus> verdicts;
  // rows() returns a copy made under its lock, so the poller is not held up by the request and
  // queries that follow.
  for (auto& row : health.rows()) verdicts.emplace(row.name, row);
  const auto traffic = recent_traffic(state);
  const auto figures = store_figures(state, now_ms);

  auto lines = OrderedJson::array();
  for (const std::string name : kModules) {
    if (name == "Drovemark") {
      lines.push_back(figures.drovemark);
      continue;
    }
    const auto verdict = verdicts.find(name);
    const std::string status = verdict != verdicts.end() ? verdict->second.status : "unknown";
    const auto seen = traffic.find(name);
    // Being registered takes both a row in the store and a healthy verdict: a registered module
    // whose status is "idle" shows false.
    lines.push_back(OrderedJson{{"name", name},
                     {"health", status},
                     {"detail", verdict != verdicts.end() ? verdict->second.detail : "checking\u2026"},
                     {"event_count", seen != traffic.end() ? seen->second.count : 0},
                     {"last_rx_ms", when(seen != traffic.end() ? seen->second.newest : 0)},
                     {"is_registered", figures.registered.contains(name) && status == "healthy"}});
  }
  return lines;
}

}  // namespace pellmoor::commands
