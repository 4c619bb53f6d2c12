#include "hub/server/db.hpp"

#include <limits>

#include "core/sqlite/store.hpp"
#include "hub/server/stored_json.hpp"

namespace pellmoor::server {
namespace {

using core::Result;
using core::Status;
using core::sqlite::Row;
using core::sqlite::Statement;

constexpr std::string_view kSchema = R"sql(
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

#define EVENT_COLUMNS "id, source_app, session_id, hook_event_type, payload, timestamp, model_name, agent_id, agent_type"
#define TASK_COLUMNS "task_id, status, role, vm_id, spec_id, title, payload, created_at, updated_at"
#define WORKER_COLUMNS "vm_id, role, host, port, status, task_id, model, last_seen"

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
  if (!read || !port) return read;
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

Result<std::optional<IdRange>> read_range(const Statement& stmt) {
  Row row(stmt);
  const auto first = row.optional_int64();
  const auto last = row.optional_int64();
  if (!first || !last) return row.finish(std::optional<IdRange>());
  return row.finish(std::optional(IdRange{*first, *last}));
}

// The newest events first, from a backward walk of the key: ?1 is the limit, ?2 the source app.
#define RECENT(columns) "SELECT " columns " FROM events ORDER BY id DESC LIMIT ?1"
#define RECENT_OF_APP(columns) "SELECT " columns " FROM events WHERE source_app = ?2 ORDER BY id DESC LIMIT ?1"

// The statement for all events, or for those of `source_app` when given.
Result<Statement> query_recent(core::sqlite::Database& db, std::string_view all, std::string_view of_app,
                               const std::optional<std::string>& source_app, std::int64_t limit) {
  return source_app ? db.query(of_app, limit, *source_app) : db.query(all, limit);
}

}  // namespace

Result<std::shared_ptr<EventStore>> EventStore::open(const std::filesystem::path& data_dir, const core::Clock& clock) {
  const auto path = data_dir / "gwk_events.db";
  auto db = core::sqlite::open_store({
      .path = path,
      .synchronous = "NORMAL",
      .schema = kSchema,
      // Databases from before workers had a dispatch port.
      .migrations = {core::sqlite::add_column("drovel_workers", "port", "INTEGER")},
      .open_failure = "open DB at " + path.string(),
      .setup_failure = "create events schema",
  });
  if (!db) return std::unexpected(db.error());
  return std::shared_ptr<EventStore>(new EventStore(std::move(*db), clock));
}

Result<std::int64_t> EventStore::insert(const HookEvent& event) {
  std::lock_guard lock(mutex_);
  auto inserted = db_.run(
      "INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp, model_name, agent_id, "
      "agent_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      event.source_app, event.session_id, event.hook_event_type, core::json::compact(event.payload),
      event.timestamp.value_or(clock_.now_ms()), event.model_name, event.agent_id, event.agent_type);
  if (!inserted) return core::fail("insert event", std::move(inserted.error()));
  return db_.last_insert_rowid();
}

Status EventStore::clear() {
  std::lock_guard lock(mutex_);
  return core::with_context(db_.run("DELETE FROM events"), "clear events");
}

Status EventStore::each_recent(const std::optional<std::string>& source_app, std::int64_t limit,
                               const std::function<bool(StoredEvent&&)>& each) {
  std::lock_guard lock(mutex_);
  auto stmt = query_recent(db_, RECENT(EVENT_COLUMNS), RECENT_OF_APP(EVENT_COLUMNS), source_app, limit);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->each(read_event, each);
}

Result<std::int64_t> EventStore::count_recent(const std::optional<std::string>& source_app, std::int64_t limit) {
  std::lock_guard lock(mutex_);
  auto stmt = query_recent(db_, "SELECT count(*) FROM (" RECENT("id") ")",
                           "SELECT count(*) FROM (" RECENT_OF_APP("id") ")", source_app, limit);
  if (!stmt) return std::unexpected(stmt.error());
  auto count = stmt->first(core::sqlite::only_int64);
  if (!count) return std::unexpected(count.error());
  return count->value_or(0);
}

Result<std::optional<IdRange>> EventStore::recent_ids(std::int64_t count) {
  std::lock_guard lock(mutex_);
  auto range = db_.first_row(read_range, "SELECT min(id), max(id) FROM (" RECENT("id") ")", count);
  if (!range) return std::unexpected(range.error());
  return range->value_or(std::nullopt);
}

Result<std::optional<StoredEvent>> EventStore::first_event_in(IdRange range) {
  std::lock_guard lock(mutex_);
  return db_.first_row(read_event,
                       "SELECT " EVENT_COLUMNS " FROM events WHERE id BETWEEN ?1 AND ?2 ORDER BY id LIMIT 1",
                       range.first, range.last);
}

Result<core::json::Json> EventStore::get_filter_options() {
  std::lock_guard lock(mutex_);
  auto apps = db_.rows(core::sqlite::only_text,
                       "SELECT DISTINCT source_app FROM events WHERE source_app != '' ORDER BY source_app");
  if (!apps) return std::unexpected(apps.error());
  auto sessions = db_.rows(core::sqlite::only_text,
                           "SELECT DISTINCT session_id FROM events WHERE session_id != '' ORDER BY session_id "
                           "LIMIT 200");
  if (!sessions) return std::unexpected(sessions.error());
  auto types = db_.rows(core::sqlite::only_text,
                        "SELECT DISTINCT hook_event_type FROM events WHERE hook_event_type != '' "
                        "ORDER BY hook_event_type");
  if (!types) return std::unexpected(types.error());
  return core::json::Json{{"source_apps", *apps}, {"session_ids", *sessions}, {"hook_event_types", *types}};
}

Status EventStore::update_agent_tags(const std::vector<std::int64_t>& event_ids, std::string_view agent_id,
                                     std::string_view agent_type) {
  std::lock_guard lock(mutex_);
  for (const auto id : event_ids) {
    if (auto updated = db_.run("UPDATE events SET agent_id = ?1, agent_type = ?2 WHERE id = ?3", agent_id, agent_type, id);
        !updated)
      return updated;
  }
  return {};
}

Status EventStore::upsert_drovel_task(const DrovelTask& task) {
  std::lock_guard lock(mutex_);
  return core::with_context(
      db_.run("INSERT INTO drovel_tasks (" TASK_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
              "ON CONFLICT (task_id) DO UPDATE SET "
              "status = excluded.status, "
              "role = CASE WHEN excluded.role = '' THEN drovel_tasks.role ELSE excluded.role END, "
              "vm_id = COALESCE(excluded.vm_id, drovel_tasks.vm_id), "
              "spec_id = COALESCE(excluded.spec_id, drovel_tasks.spec_id), "
              "title = CASE WHEN excluded.title = '' THEN drovel_tasks.title ELSE excluded.title END, "
              "payload = excluded.payload, "
              "updated_at = excluded.updated_at",
              task.task_id, task.status, task.role, task.vm_id, task.spec_id, task.title,
              core::json::compact(task.payload), task.updated_at),
      "upsert_drovel_task");
}

Result<std::optional<DrovelTask>> EventStore::get_drovel_task(std::string_view task_id) {
  std::lock_guard lock(mutex_);
  return db_.first_row(read_task, "SELECT " TASK_COLUMNS " FROM drovel_tasks WHERE task_id = ?1", task_id);
}

Result<std::vector<DrovelTask>> EventStore::get_drovel_tasks(const std::optional<std::string>& status) {
  std::lock_guard lock(mutex_);
  if (!status) return db_.rows(read_task, "SELECT " TASK_COLUMNS " FROM drovel_tasks ORDER BY updated_at DESC");
  return db_.rows(read_task,
                  "SELECT " TASK_COLUMNS " FROM drovel_tasks WHERE status = ?1 ORDER BY updated_at DESC", *status);
}

Status EventStore::upsert_worker(const DrovelWorker& worker) {
  std::lock_guard lock(mutex_);
  return core::with_context(
      db_.run("INSERT INTO drovel_workers (" WORKER_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
              "ON CONFLICT (vm_id) DO UPDATE SET role = excluded.role, host = excluded.host, port = excluded.port, "
              "status = excluded.status, task_id = excluded.task_id, model = excluded.model, "
              "last_seen = excluded.last_seen",
              worker.vm_id, worker.role, worker.host, worker.port, worker.status, worker.task_id, worker.model,
              worker.last_seen),
      "upsert_worker");
}

Result<std::optional<DrovelWorker>> EventStore::get_worker(std::string_view vm_id) {
  std::lock_guard lock(mutex_);
  return db_.first_row(read_worker, "SELECT " WORKER_COLUMNS " FROM drovel_workers WHERE vm_id = ?1", vm_id);
}

Result<std::vector<DrovelWorker>> EventStore::get_workers(std::optional<std::int64_t> max_age_ms) {
  std::lock_guard lock(mutex_);
  if (!max_age_ms)
    return db_.rows(read_worker, "SELECT " WORKER_COLUMNS " FROM drovel_workers ORDER BY last_seen DESC");
  // Saturates rather than overflowing for ages near the ends of the range.
  std::int64_t cutoff = 0;
  if (__builtin_sub_overflow(clock_.now_ms(), *max_age_ms, &cutoff))
    cutoff = *max_age_ms > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return db_.rows(read_worker,
                  "SELECT " WORKER_COLUMNS " FROM drovel_workers WHERE last_seen >= ?1 ORDER BY last_seen DESC",
                  cutoff);
}

Status EventStore::register_agent(std::string_view app, std::string_view host, std::string_view ports,
                                  std::string_view cert_pem) {
  std::lock_guard lock(mutex_);
  return core::with_context(
      db_.run("INSERT INTO registered_agents (app, host, ports, cert_pem, registered_at) VALUES (?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT (app) DO UPDATE SET host = excluded.host, ports = excluded.ports, "
              "cert_pem = excluded.cert_pem, registered_at = excluded.registered_at",
              app, host, ports, cert_pem, clock_.now_ms()),
      "register_agent");
}

Result<std::optional<std::string>> EventStore::get_drovel_config() {
  std::lock_guard lock(mutex_);
  return db_.first_row(core::sqlite::only_text, "SELECT url FROM drovel_config WHERE id = 1");
}

Status EventStore::set_drovel_config(std::string_view url) {
  std::lock_guard lock(mutex_);
  return core::with_context(
      db_.run("INSERT INTO drovel_config (id, url) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET url = excluded.url",
              url),
      "set_drovel_config");
}

Result<std::optional<GiteaConfig>> EventStore::get_gitea_config() {
  std::lock_guard lock(mutex_);
  return db_.first_row(read_gitea, "SELECT url, token, org FROM gitea_config WHERE id = 1");
}

Status EventStore::set_gitea_config(std::string_view url, std::string_view token, std::string_view org) {
  std::lock_guard lock(mutex_);
  return core::with_context(
      db_.run("INSERT INTO gitea_config (id, url, token, org) VALUES (1, ?1, ?2, ?3) "
              "ON CONFLICT (id) DO UPDATE SET url = excluded.url, token = excluded.token, org = excluded.org",
              url, token, org),
      "set_gitea_config");
}

}  // namespace pellmoor::server
