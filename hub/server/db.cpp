/*
 * Opens the events database and answers the hub's reads from it. Opening sets up one writing
 * connection, a second for checkpoints and a third that watches the file for the filter lists,
 * then ties them together with callbacks. Reads lease a connection from a pool, run one query,
 * turn its rows into structs through the read functions and give the connection back. Those
 * functions depend on the column order of the SELECT lists they are paired with.
 */
#include "hub/server/db.hpp"

#include <limits>
#include <utility>

#include "core/sqlite/store.hpp"
#include "hub/server/db_columns.hpp"
#include "hub/server/hub_log.hpp"
#include "hub/server/stored_json.hpp"
#include "hub/server/stored_withhold.hpp"

namespace pellmoor::server {
namespace {

using core::Result;
using core::Status;
using core::sqlite::Row;
using core::sqlite::Statement;

// IF NOT EXISTS leaves a table that is already there untouched, so a column added here also needs
// a migration in EventStore::open, as the workers' port has. The two config tables are read only
// at id 1.
constexpr std::string_view kEventsSchema = R"sql(
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_app TEXT NOT NULL DEFAULT '',
  session_id TEXT NOT NULL DEFAULT '',
  hook_event_type TEXT NOT NULL DEFAULT '',
  payload TEXT NOT NULL DEFAULT '{}',
  timestamp INTEGER NOT NULL,
  model_name TEXT,
  agent_id TEXT,
  agent_type TEXT
);
CREATE INDEX IF NOT EXISTS idx_events_ts ON events (timestamp DESC);
CREATE INDEX IF NOT EXISTS idx_events_app ON events (source_app);
CREATE INDEX IF NOT EXISTS idx_events_session ON events (session_id);
CREATE INDEX IF NOT EXISTS idx_events_type ON events (hook_event_type);
CREATE TABLE IF NOT EXISTS drovel_tasks (
  task_id TEXT PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'created',
  role TEXT NOT NULL DEFAULT '',
  vm_id TEXT,
  spec_id TEXT,
  title TEXT NOT NULL DEFAULT '',
  payload TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_drovel_tasks_status ON drovel_tasks (status);
CREATE TABLE IF NOT EXISTS registered_agents (
  app TEXT PRIMARY KEY,
  host TEXT NOT NULL DEFAULT '',
  ports TEXT NOT NULL DEFAULT '{}',
  cert_pem TEXT NOT NULL DEFAULT '',
  registered_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS drovel_workers (
  vm_id TEXT PRIMARY KEY,
  role TEXT NOT NULL DEFAULT '',
  host TEXT NOT NULL DEFAULT '',
  port INTEGER,
  status TEXT NOT NULL DEFAULT 'idle',
  task_id TEXT,
  model TEXT,
  last_seen INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_drovel_workers_seen ON drovel_workers (last_seen DESC);
CREATE TABLE IF NOT EXISTS gitea_config (
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  token TEXT NOT NULL,
  org TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS drovel_config (
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL
);
)sql";

// A read on a connection of the pool: `use` of it, or the failure to get one.
template <class Use>
auto with_reader(core::sqlite::ReaderPool& pool, Use use) -> decltype(use(std::declval<core::sqlite::Database&>())) {
  // The lease lasts until `use` returns. Whatever `use` returns must therefore own its data: a
  // statement or a view into a row would outlive the connection it came from.
  auto lease = pool.lease();
  if (!lease) return std::unexpected(lease.error());
  return use(**lease);
}

// The distinct non-empty texts of an events column in ascending order, at
// most `limit`. Each is found by one seek of the column's index for the
// next larger value, so the cost grows with the answer, not with the rows.
std::string distinct_texts(std::string_view column, int limit) {
  // The column name is spliced into the SQL, so it must be a fixed name from this code and never
  // text from a request.
  const std::string c(column);
  const std::string next = "(SELECT " + c + " FROM events WHERE " + c + " > ";
  const std::string order = " ORDER BY " + c + " LIMIT 1)";
  // For rows a, a, b the seed finds a with n = 1, the next step b with n = 2, then NULL, which
  // ends the recursion and is dropped by the outer WHERE. With a limit of 2 it stops at b, because
  // n < 2 no longer holds. An empty table yields NULL at once and so an empty list.
  return "WITH RECURSIVE found(value, n) AS (SELECT " + next + "''" + order + ", 1 UNION ALL SELECT " + next +
         "found.value" + order + ", n + 1 FROM found WHERE found.value IS NOT NULL AND n < " + std::to_string(limit) +
         ") SELECT value FROM found WHERE value IS NOT NULL";
}

// The columns are taken in the order of EVENT_COLUMNS. The payload stays as its stored text beside
// the event and is not parsed, which lets it be sent on unchanged.
Result<StoredEvent> read_event(const Statement& stmt) {
  Row row(stmt);
  StoredEvent stored;
  HookEvent& e = stored.event;
  e.id = row.int64();
  e.source_app = row.text();
  e.session_id = row.text();
  e.hook_event_type = row.text();
  stored.payload = row.text();
  e.timestamp = row.int64();
  e.model_name = row.optional_text();
  e.agent_id = row.optional_text();
  e.agent_type = row.optional_text();
  return row.finish(std::move(stored));
}

// Unlike an event's, a task's payload is parsed here, so callers get JSON rather than text. The
// order of reads follows TASK_COLUMNS.
Result<DrovelTask> read_task(const Statement& stmt) {
  Row row(stmt);
  DrovelTask t;
  t.task_id = row.text();
  t.status = row.text();
  t.role = row.text();
  t.vm_id = row.optional_text();
  t.spec_id = row.optional_text();
  t.title = row.text();
  t.payload = parse_stored_json(row.text());
  t.created_at = row.int64();
  t.updated_at = row.int64();
  return row.finish(std::move(t));
}

Result<DrovelWorker> read_worker(const Statement& stmt) {
  Row row(stmt);
  DrovelWorker w;
  w.vm_id = row.text();
  w.role = row.text();
  w.host = row.text();
  const auto port = row.optional_int64();
  w.status = row.text();
  w.task_id = row.optional_text();
  w.model = row.optional_text();
  w.last_seen = row.int64();
  auto read = row.finish(std::move(w));
  // A read error is passed on before the port is looked at, and a NULL port leaves the worker's
  // port unset.
  if (!read || !port) return read;
  // SQLite integers have 64 bits, so the value is checked before it is narrowed: 65535 passes,
  // while 70000 is an error instead of wrapping to 4464.
  if (*port < 0 || *port > std::numeric_limits<std::uint16_t>::max())
    return core::fail("conversion error: port " + std::to_string(*port) + " is out of range for u16");
  read->port = static_cast<std::uint16_t>(*port);
  return read;
}

Result<GiteaConfig> read_gitea(const Statement& stmt) {
  Row row(stmt);
  GiteaConfig c;
  c.url = row.text();
  c.token = row.text();
  c.org = row.text();
  return row.finish(std::move(c));
}

// min and max over no rows still give one row, holding two NULLs. That becomes an empty optional,
// which is a valid answer and not an error.
Result<std::optional<IdRange>> read_range(const Statement& stmt) {
  Row row(stmt);
  const auto first = row.optional_int64();
  const auto last = row.optional_int64();
  if (!first || !last) return row.finish(std::optional<IdRange>());
  return row.finish(std::optional(IdRange{*first, *last}));
}

// The newest events first, from a backward walk of the key: ?1 is the limit, ?2 the source app.
#define RECENT(columns) "SELECT " columns " FROM events ORDER BY id DESC LIMIT ?1"
// Macros, so that the column list joins the text at compile time; `columns` has to be a string
// literal. SQLite's index on source_app also carries the row id, so one app's rows can be walked
// by id without a sort.
#define RECENT_OF_APP(columns) "SELECT " columns " FROM events WHERE source_app = ?2 ORDER BY id DESC LIMIT ?1"

// The statement for all events, or for those of `source_app` when given.
Result<Statement> query_recent(core::sqlite::Database& db, std::string_view all, std::string_view of_app,
                               const std::optional<std::string>& source_app, std::int64_t limit) {
  // The limit is ?1 in both statements, which is why it is bound first and the app, when there is
  // one, second.
  return source_app ? db.query(of_app, limit, *source_app) : db.query(all, limit);
}

}  // namespace

// The order of the steps matters: the writing connection creates and migrates the schema first,
// the others open after it, and the writer is built last because it takes a callback from the
// checkpointer. A failure at any of the connections ends the opening with its error.
Result<std::shared_ptr<EventStore>> EventStore::open(const std::filesystem::path& data_dir, const core::Clock& clock,
                                                     EventStoreOptions options) {
  const auto path = data_dir / "gwk_events.db";
  const std::string open_failure = "open DB at " + path.string();
  auto db = core::sqlite::open_store({
      .path = path,
      .busy_timeout = options.busy_timeout,
      .synchronous = "NORMAL",
      .writer = true,
      .schema = kEventsSchema,
      // Databases from before workers had a dispatch port, and from before
      // events were stored with the vault's values withheld.
      .migrations = {core::sqlite::add_column("drovel_workers", "port", "INTEGER"), withhold_stored_vault_values()},
      .open_failure = open_failure,
      .setup_failure = "create events schema",
  });
  if (!db) return std::unexpected(db.error());
  // The checkpointer copies the log back; a commit never does.
  if (auto off = db->exec("PRAGMA wal_autocheckpoint=0"); !off)
    return core::fail("create events schema", std::move(off.error()));
  // Each change of a commit runs in a savepoint of its own, whose journal of
  // the pages it touched is written to a temporary file beyond 64 KiB: two
  // system calls a page. Kept in memory, it costs none; it is dropped at
  // every commit.
  if (auto in_memory = db->exec("PRAGMA temp_store=MEMORY"); !in_memory)
    return core::fail("create events schema", std::move(in_memory.error()));
  // The file is set up by now: the other connections only use it.
  core::sqlite::StoreOptions others{.path = path, .journal_mode = std::nullopt, .open_failure = open_failure};
  // A truncating checkpoint holds the write lock while it waits for readers:
  // it gives up long before the writer's own wait would.
  auto checkpoint_options = others;
  // A fifth of the writer's wait: with 5000 ms for the writer, a checkpoint gives up after 1000
  // ms.
  checkpoint_options.busy_timeout = options.busy_timeout / 5;
  auto checkpoints = core::sqlite::open_store(checkpoint_options);
  if (!checkpoints) return std::unexpected(checkpoints.error());

  // Opened read-only, as this connection only observes the file on behalf of the filter lists.
  auto watch_options = others;
  watch_options.mode = core::sqlite::OpenMode::read_only;
  auto watch = core::sqlite::open_store(watch_options);
  if (!watch) return std::unexpected(watch.error());

  // Only a default: a handler the caller has set is kept.
  if (!options.checkpoints.on_failure)
    options.checkpoints.on_failure = [](const core::Error& e) { hub_log().warn("events checkpoint: {}", e.chain()); };
  std::shared_ptr<EventStore> store(new EventStore(others, clock));
  store->filters_->watch(std::move(*watch));
  // The callbacks below hold the filters and not the store. The store owns the checkpointer and
  // the writer, so a shared pointer to it inside their callbacks would form a cycle and it would
  // never be destroyed.
  const auto filters = store->filters_;
  // Checkpoint passes and write transactions are both bracketed by the same pair of calls, which
  // tells the filters that a change to the file is the hub's own. A new path that writes to this
  // database needs the same bracket.
  options.checkpoints.before_pass = [filters] { filters->own_change_begins(); };
  options.checkpoints.after_pass = [filters] { filters->own_change_ended(); };
  store->checkpointer_ = std::make_unique<core::sqlite::Checkpointer>(std::move(*checkpoints), options.checkpoints);
  store->writer_ = std::make_unique<core::sqlite::Writer>(
      std::move(*db), core::sqlite::WriterOptions{.max_group = options.max_group,
                                                  .before_transaction = [filters] { filters->own_change_begins(); },
                                                  .after_transaction = [filters](bool) { filters->own_change_ended(); },
                                                  .restart_log_pages = options.restart_log_pages,
                                                  .on_log = store->checkpointer_->log_watcher(),
                                                  .commit_inline = true,
                                                  .busy_timeout = options.busy_timeout});
  return store;
}

// Hands over the events one by one, newest first, without collecting them. `each` runs while the
// pooled connection is still leased, so a slow callback keeps it from other readers.
Status EventStore::each_recent(const std::optional<std::string>& source_app, std::int64_t limit,
                               const std::function<bool(StoredEvent&&)>& each) {
  return with_reader(readers_, [&](core::sqlite::Database& db) -> Status {
    auto stmt = query_recent(db, RECENT(EVENT_COLUMNS), RECENT_OF_APP(EVENT_COLUMNS), source_app, limit);
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->each(read_event, each);
  });
}

// Counts what each_recent would deliver for the same arguments: with a limit of 100 and 30 events
// of the app, 30. It is a read of its own, so an event stored between the two calls can make them
// differ.
Result<std::int64_t> EventStore::count_recent(const std::optional<std::string>& source_app, std::int64_t limit) {
  return with_reader(readers_, [&](core::sqlite::Database& db) -> Result<std::int64_t> {
    auto stmt = query_recent(db, "SELECT count(*) FROM (" RECENT("id") ")",
                             "SELECT count(*) FROM (" RECENT_OF_APP("id") ")", source_app, limit);
    if (!stmt) return std::unexpected(stmt.error());
    auto count = stmt->first(core::sqlite::only_int64);
    if (!count) return std::unexpected(count.error());
    return count->value_or(0);
  });
}

// The lowest and highest of the `count` newest ids not above `last`. Of the ids 1, 2, 5, 6 and 9,
// a count of 2 and a last of 6 give 5 to 6. Ids may have gaps, so the range can span more numbers
// than it has events. AppState::create asks for one id with no upper bound to learn where the
// backlog ends.
Result<std::optional<IdRange>> EventStore::recent_ids(std::int64_t count, std::int64_t last) {
  return with_reader(readers_, [&](core::sqlite::Database& db) -> Result<std::optional<IdRange>> {
    auto range = db.first_row(
        read_range, "SELECT min(id), max(id) FROM (SELECT id FROM events WHERE id <= ?2 ORDER BY id DESC LIMIT ?1)",
        count, last);
    if (!range) return std::unexpected(range.error());
    return range->value_or(std::nullopt);
  });
}

// Reads one batch in ascending order, cut off by count or by bytes, whichever comes first. A short
// batch does not prove that the range is used up; a caller goes on from the id after the last one
// returned.
Result<std::vector<StoredEvent>> EventStore::events_in(IdRange range, std::size_t max_count, std::size_t max_bytes) {
  return with_reader(readers_, [&](core::sqlite::Database& db) -> Result<std::vector<StoredEvent>> {
    auto stmt = db.query("SELECT " EVENT_COLUMNS " FROM events WHERE id BETWEEN ?1 AND ?2 ORDER BY id LIMIT ?3",
                         range.first, range.last, static_cast<std::int64_t>(max_count));
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<StoredEvent> events;
    std::size_t bytes = 0;
    auto read = stmt->each(read_event, [&](StoredEvent&& stored) {
      bytes += stored.payload.size();
      // The first event is kept whatever its size; otherwise one payload above the limit would
      // give an empty batch and a caller could never get past it. With a limit of 100 and payloads
      // of 60, 30 and 20 bytes, the sums are 60, 90 and 110, so two events are returned. Only
      // payload text is counted.
      if (!events.empty() && bytes > max_bytes) return false;
      events.push_back(std::move(stored));
      return true;
    });
    if (!read) return std::unexpected(read.error());
    return events;
  });
}

Result<std::string> EventStore::get_filter_options() {
  static const std::string apps_sql = distinct_texts("source_app", std::numeric_limits<int>::max());
  // Only the sessions are capped. As the texts are found in ascending order, the cap keeps the
  // first by sort order, not the most recent.
  static const std::string sessions_sql = distinct_texts("session_id", static_cast<int>(kFilterSessionLimit));
  static const std::string types_sql = distinct_texts("hook_event_type", std::numeric_limits<int>::max());
  return filters_->get([&] {
    return with_reader(readers_, [&](core::sqlite::Database& db) -> Result<FilterLists> {
      // One snapshot for the three lists.
      if (auto begun = db.exec("BEGIN"); !begun) return std::unexpected(begun.error());
      // The inner lambda gives the early returns a place to end, so that COMMIT runs after a
      // failed list too. Without it, the connection would go back to the pool inside a
      // transaction, and the next BEGIN on it would fail.
      auto lists = [&]() -> Result<FilterLists> {
        auto apps = db.rows(core::sqlite::only_text, apps_sql);
        if (!apps) return std::unexpected(apps.error());
        auto sessions = db.rows(core::sqlite::only_text, sessions_sql);
        if (!sessions) return std::unexpected(sessions.error());
        auto types = db.rows(core::sqlite::only_text, types_sql);
        if (!types) return std::unexpected(types.error());
        return FilterLists{{apps->begin(), apps->end()}, {sessions->begin(), sessions->end()},
                           {types->begin(), types->end()}};
      }();
      (void)db.exec("COMMIT");
      return lists;
    });
  });
}

// An unknown task id gives an empty optional; only a failed read is an error.
Result<std::optional<DrovelTask>> EventStore::get_drovel_task(std::string_view task_id) {
  return with_reader(readers_, [&](core::sqlite::Database& db) {
    return db.first_row(read_task, "SELECT " TASK_COLUMNS " FROM drovel_tasks WHERE task_id = ?1", task_id);
  });
}

// The status is compared exactly, and one that no task has gives an empty list. Either way the
// most recently updated task comes first.
Result<std::vector<DrovelTask>> EventStore::get_drovel_tasks(const std::optional<std::string>& status) {
  return with_reader(readers_, [&](core::sqlite::Database& db) {
    if (!status) return db.rows(read_task, "SELECT " TASK_COLUMNS " FROM drovel_tasks ORDER BY updated_at DESC");
    return db.rows(read_task,
                   "SELECT " TASK_COLUMNS " FROM drovel_tasks WHERE status = ?1 ORDER BY updated_at DESC", *status);
  });
}

Result<std::optional<DrovelWorker>> EventStore::get_worker(std::string_view vm_id) {
  return with_reader(readers_, [&](core::sqlite::Database& db) {
    return db.first_row(read_worker, "SELECT " WORKER_COLUMNS " FROM drovel_workers WHERE vm_id = ?1", vm_id);
  });
}

// Without an age, all workers are returned. With one, the bound is inclusive: at time 100000 and
// an age of 30000 the cutoff is 70000, and a worker last seen at exactly 70000 is still listed.
Result<std::vector<DrovelWorker>> EventStore::get_workers(std::optional<std::int64_t> max_age_ms) {
  return with_reader(readers_, [&](core::sqlite::Database& db) {
    if (!max_age_ms)
      return db.rows(read_worker, "SELECT " WORKER_COLUMNS " FROM drovel_workers ORDER BY last_seen DESC");
    // Saturates rather than overflowing for ages near the ends of the range.
    std::int64_t cutoff = 0;
    // The direction follows the sign of the age: a huge positive age moves the cutoff to the
    // minimum, so every worker passes, while a huge negative one moves it to the maximum.
    if (__builtin_sub_overflow(clock_.now_ms(), *max_age_ms, &cutoff))
      cutoff = *max_age_ms > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return db.rows(read_worker,
                   "SELECT " WORKER_COLUMNS " FROM drovel_workers WHERE last_seen >= ?1 ORDER BY last_seen DESC",
                   cutoff);
  });
}

// Rows with another id are ignored, and without row 1 the result is empty, which means not
// configured rather than failed.
Result<std::optional<std::string>> EventStore::get_drovel_config() {
  return with_reader(readers_, [](core::sqlite::Database& db) {
    return db.first_row(core::sqlite::only_text, "SELECT url FROM drovel_config WHERE id = 1");
  });
}

// Follows the same single-row rule. The result carries the token as stored, so it should not be
// logged whole.
Result<std::optional<GiteaConfig>> EventStore::get_gitea_config() {
  return with_reader(readers_, [](core::sqlite::Database& db) {
    return db.first_row(read_gitea, "SELECT url, token, org FROM gitea_config WHERE id = 1");
  });
}

}  // namespace pellmoor::server
