// The event store's writes, each run on the writer's connection.

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "core/sqlite/database.hpp"
#include "hub/server/db.hpp"
#include "hub/server/db_columns.hpp"

namespace pellmoor::server {
namespace {

using core::Result;
using core::Status;
using core::sqlite::Database;
using core::sqlite::Statement;

constexpr int kEventParameters = 8;
// Rows per INSERT of insert_all: what SQLite does once a statement (update
// the AUTOINCREMENT counter, keep a journal of the statement's own) is then
// done once for many rows. A batch goes in statements of 64, 32, ... 1 rows,
// so that the writer keeps seven of them prepared whatever the batches.
constexpr int kRowsPerInsertPowers = 7;
constexpr std::size_t kMostRowsPerInsert = std::size_t{1} << (kRowsPerInsertPowers - 1);

// The rows of the next INSERT for a batch with `left` rows to go.
std::size_t rows_per_insert(std::size_t left) { return std::bit_floor(std::min(left, kMostRowsPerInsert)); }

// The INSERT of `rows` events (a power of two up to kMostRowsPerInsert), with
// eight numbered parameters a row.
const std::string& insert_sql(std::size_t rows) {
  static const std::array<std::string, kRowsPerInsertPowers> texts = [] {
    std::array<std::string, kRowsPerInsertPowers> out;
    for (int power = 0; power < kRowsPerInsertPowers; ++power) {
      std::string& sql = out[static_cast<std::size_t>(power)];
      sql = "INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp, model_name, agent_id, "
            "agent_type) VALUES ";
      for (int row = 0; row < (1 << power); ++row) {
        sql += row == 0 ? "(" : ", (";
        for (int column = 1; column <= kEventParameters; ++column) {
          if (column > 1) sql += ", ";
          sql += "?" + std::to_string(row * kEventParameters + column);
        }
        sql += ")";
      }
    }
    return out;
  }();
  return texts[static_cast<std::size_t>(std::countr_zero(rows))];
}

// `payload` is the event's payload as text, written by the caller so that
// the writer's thread spends its time on the database alone.
Status bind_event(Statement& stmt, int row, const HookEvent& event, const std::string& payload, std::int64_t now_ms) {
  return stmt.bind_from(row * kEventParameters + 1, event.source_app, event.session_id, event.hook_event_type, payload,
                        event.timestamp.value_or(now_ms), event.model_name, event.agent_id, event.agent_type);
}

Result<std::int64_t> insert_event(Database& db, const HookEvent& event, const std::string& payload,
                                  std::int64_t now_ms) {
  auto inserted =
      db.run_cached_bound(insert_sql(1), [&](Statement& stmt) { return bind_event(stmt, 0, event, payload, now_ms); });
  if (!inserted) return core::fail("insert event", std::move(inserted.error()));
  return db.last_insert_rowid();
}

// Inserts rows[first, first + n) (n as rows_per_insert gives) in one
// statement and sets their ids. When the store refuses one of them, the
// statement is undone and each row goes in alone, so that only the refused
// ones are left out. An error that ended the transaction is returned.
Status insert_rows(Database& db, std::vector<InsertedRow>& rows, std::size_t first, std::size_t n, std::int64_t now) {
  auto together = db.run_cached_bound(insert_sql(n), [&](Statement& stmt) -> Status {
    for (std::size_t i = 0; i < n; ++i) {
      const StoredEvent& row = rows[first + i].stored;
      if (auto bound = bind_event(stmt, static_cast<int>(i), row.event, row.payload, now); !bound) return bound;
    }
    return {};
  });
  if (together) {
    // The rows of one INSERT take the ids after the largest so far, in order.
    const std::int64_t last = db.last_insert_rowid();
    for (std::size_t i = 0; i < n; ++i) rows[first + i].stored.event.id = last - static_cast<std::int64_t>(n - 1 - i);
    return {};
  }
  if (!db.in_transaction()) return core::fail("insert event", std::move(together.error()));
  for (std::size_t i = first; i < first + n; ++i) {
    InsertedRow& row = rows[i];
    auto id = insert_event(db, row.stored.event, row.stored.payload, now);
    if (!id && !db.in_transaction()) return std::unexpected(std::move(id.error()));
    if (id) {
      row.stored.event.id = *id;
    } else {
      row.inserted = std::unexpected(std::move(id.error()));
    }
  }
  return {};
}

Status upsert_task(Database& db, const DrovelTask& task) {
  return core::with_context(
      db.run_cached("INSERT INTO drovel_tasks (" TASK_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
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

void add_to_filters(FilterOptions& filters, const std::vector<InsertedRow>& rows) {
  for (const auto& row : rows)
    if (row.inserted) {
      const HookEvent& event = row.stored.event;
      filters.add(event.source_app, event.session_id, event.hook_event_type);
    }
}

}  // namespace

Result<std::int64_t> EventStore::insert(const HookEvent& event) {
  const std::string payload = core::json::compact(event.payload);
  auto id = writer_->run([&](Database& db) { return insert_event(db, event, payload, clock_.now_ms()); });
  if (id) filters_->add(event.source_app, event.session_id, event.hook_event_type);
  return id;
}

void EventStore::insert(HookEvent event, Done<std::int64_t> done) {
  // Queued work holds no pointer to the store: the writer may run it after
  // the store let go (see Writer's destructor).
  auto committed = [filters = filters_, source_app = event.source_app, session_id = event.session_id,
                    type = event.hook_event_type, done = std::move(done)](Result<std::int64_t> id) {
    if (id) filters->add(source_app, session_id, type);
    done(std::move(id));
  };
  writer_->submit(
      [&clock = clock_, payload = core::json::compact(event.payload), event = std::move(event)](Database& db) {
        return insert_event(db, event, payload, clock.now_ms());
      },
      std::move(committed));
}

void EventStore::insert_all(std::vector<HookEvent> events, Done<std::vector<InsertedRow>> done) {
  // Each payload's tree is written out and let go here, so the writer's
  // thread neither builds its text nor frees it.
  std::vector<InsertedRow> rows;
  rows.reserve(events.size());
  for (HookEvent& event : events) {
    std::string payload = core::json::compact(event.payload);
    event.payload = core::json::Json();
    rows.push_back({StoredEvent{std::move(event), std::move(payload)}, Status()});
  }
  writer_->submit(
      [&clock = clock_, rows = std::move(rows)](Database& db) mutable -> Result<std::vector<InsertedRow>> {
        const std::int64_t now = clock.now_ms();
        for (std::size_t first = 0, n = 0; first < rows.size(); first += n) {
          n = rows_per_insert(rows.size() - first);
          if (auto stored = insert_rows(db, rows, first, n, now); !stored)
            return std::unexpected(std::move(stored.error()));
        }
        return std::move(rows);
      },
      [filters = filters_, done = std::move(done)](Result<std::vector<InsertedRow>>&& rows) {
        if (rows) add_to_filters(*filters, *rows);
        done(std::move(rows));
      });
}

Status EventStore::clear() {
  auto cleared =
      writer_->run([](Database& db) { return core::with_context(db.run("DELETE FROM events"), "clear events"); });
  filters_->forget();
  return cleared;
}

void EventStore::deleted_elsewhere() { filters_->forget(); }

Status EventStore::update_agent_tags(const std::vector<std::int64_t>& event_ids, std::string_view agent_id,
                                     std::string_view agent_type) {
  return writer_->run([&](Database& db) -> Status {
    for (const auto id : event_ids) {
      if (auto updated = db.run_cached("UPDATE events SET agent_id = ?1, agent_type = ?2 WHERE id = ?3", agent_id,
                                       agent_type, id);
          !updated)
        return updated;
    }
    return {};
  });
}

Status EventStore::upsert_drovel_task(const DrovelTask& task) {
  return writer_->run([&](Database& db) { return upsert_task(db, task); });
}

void EventStore::upsert_drovel_task(DrovelTask task, Done<void> done) {
  writer_->submit([task = std::move(task)](Database& db) { return upsert_task(db, task); }, std::move(done));
}

Status EventStore::upsert_worker(const DrovelWorker& worker) {
  return writer_->run([&](Database& db) {
    return core::with_context(
        db.run_cached("INSERT INTO drovel_workers (" WORKER_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                      "ON CONFLICT (vm_id) DO UPDATE SET role = excluded.role, host = excluded.host, "
                      "port = excluded.port, status = excluded.status, task_id = excluded.task_id, "
                      "model = excluded.model, last_seen = excluded.last_seen",
                      worker.vm_id, worker.role, worker.host, worker.port, worker.status, worker.task_id, worker.model,
                      worker.last_seen),
        "upsert_worker");
  });
}

Status EventStore::register_agent(std::string_view app, std::string_view host, std::string_view ports,
                                  std::string_view cert_pem) {
  return writer_->run([&](Database& db) {
    return core::with_context(
        db.run("INSERT INTO registered_agents (app, host, ports, cert_pem, registered_at) VALUES (?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT (app) DO UPDATE SET host = excluded.host, ports = excluded.ports, "
               "cert_pem = excluded.cert_pem, registered_at = excluded.registered_at",
               app, host, ports, cert_pem, clock_.now_ms()),
        "register_agent");
  });
}

Status EventStore::set_drovel_config(std::string_view url) {
  return writer_->run([&](Database& db) {
    return core::with_context(
        db.run("INSERT INTO drovel_config (id, url) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET url = excluded.url",
               url),
        "set_drovel_config");
  });
}

Status EventStore::set_gitea_config(std::string_view url, std::string_view token, std::string_view org) {
  return writer_->run([&](Database& db) {
    return core::with_context(
        db.run("INSERT INTO gitea_config (id, url, token, org) VALUES (1, ?1, ?2, ?3) "
               "ON CONFLICT (id) DO UPDATE SET url = excluded.url, token = excluded.token, org = excluded.org",
               url, token, org),
        "set_gitea_config");
  });
}

}  // namespace pellmoor::server
