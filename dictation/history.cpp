/*
 * Keeps past transcripts in an SQLite table and hands them out newest first. open_history_db makes
 * a connection; the other functions work on the one a HistoryDb holds beside its mutex, and take
 * that mutex for their whole length. Reads turn a closed database or a failed query into an empty
 * list, while adding and clearing return the error. Adding also trims the table, so its size stays
 * bounded.
 */
#include "dictation/history.hpp"

#include <system_error>

#include "core/base/files.hpp"
#include "core/base/json.hpp"
#include "core/base/log.hpp"
#include "core/crypto/random.hpp"
#include "core/sqlite/database.hpp"
#include "core/sqlite/store.hpp"
#include "core/sqlite/transaction.hpp"

namespace murmelle {
namespace {

// The trailing space lets a WHERE or ORDER BY be appended directly.
constexpr std::string_view kEntryColumns = "SELECT id, text, timestamp, mode FROM history ";

// The columns are taken in turn, so these reads must stay in the order of kEntryColumns: a column
// added or moved there has to be added or moved here too.
core::Result<HistoryEntry> read_history_row(const core::sqlite::Statement& stmt) {
  core::sqlite::Row row(stmt);
  HistoryEntry entry;
  entry.id = row.text();
  entry.text = row.text();
  entry.timestamp = row.int64();
  entry.mode = row.text();
  return row.finish(std::move(entry));
}

// The rows of a query under the connection's lock; no connection or any
// failure gives no rows.
template <class... Values>
std::vector<HistoryEntry> history_rows(HistoryDb& db, std::string_view sql, const Values&... values) {
  std::lock_guard lock(db.mutex);
  if (!db.value) return {};
  auto rows = db.value->rows(read_history_row, sql, values...);
  return rows ? std::move(*rows) : std::vector<HistoryEntry>{};
}

std::unexpected<core::Error> history_closed() { return core::fail("the history database is not open"); }

}  // namespace

nlohmann::ordered_json history_entry_json(const HistoryEntry& entry) {
  nlohmann::ordered_json out;
  out["id"] = entry.id;
  out["text"] = entry.text;
  out["timestamp"] = entry.timestamp;
  out["mode"] = entry.mode;
  return out;
}

core::Result<std::unique_ptr<core::sqlite::Database>> open_history_db(const std::filesystem::path& dir) {
  // Every transcript is in here: the owner's alone, whatever the umask.
  if (auto made = core::files::create_private_dir(dir); !made)
    return core::fail("cannot create " + dir.string(), made.error());
  const auto file = dir / "history.db";
  // WAL, as every store of the suite: an entry's commit is one sync of the
  // log, not the rollback journal's several.
  auto db = core::sqlite::open_store({.path = file,
                                      .schema = "CREATE TABLE IF NOT EXISTS history (id TEXT PRIMARY KEY, "
                                                "text TEXT NOT NULL, timestamp INTEGER NOT NULL, mode TEXT NOT NULL);"
                                                "CREATE INDEX IF NOT EXISTS idx_history_ts ON history(timestamp DESC);"});
  if (!db) return std::unexpected(db.error());
  static const core::log::Logger log("murmelle_lib::history::service");
  log.info("History DB opened at {}", core::json::compact(core::json::Json(file.string())));
  return std::make_unique<core::sqlite::Database>(std::move(*db));
}

core::Status add_history_entry(HistoryDb& db, std::string_view text, std::string_view mode, const core::Clock& clock) {
  std::lock_guard lock(db.mutex);
  if (!db.value) return history_closed();
  // Made before the transaction begins, so a failure to get an id leaves the table untouched.
  auto id = core::crypto::uuid_v4();
  if (!id) return std::unexpected(id.error());
  const std::int64_t timestamp = clock.now_ms();
  auto& conn = *db.value;
  // Insert and trim succeed or fail together. With 200 rows kept, the next insert makes 201;
  // OFFSET skips the newest 200, LIMIT -1 sets no upper bound, and the one oldest row is deleted.
  return core::sqlite::transaction(conn, [&]() -> core::Status {
    if (auto inserted = conn.run_cached("INSERT INTO history (id, text, timestamp, mode) VALUES (?1, ?2, ?3, ?4)", *id,
                                        text, timestamp, mode);
        !inserted)
      return inserted;
    // The rows past the newest 200, found by walking the time index: no
    // scan of the whole table against the kept set.
    return conn.run_cached(
        "DELETE FROM history WHERE id IN (SELECT id FROM history ORDER BY timestamp DESC LIMIT -1 OFFSET ?1)",
        kHistoryKept);
  });
}

std::vector<HistoryEntry> history_entries(HistoryDb& db, std::uint32_t limit) {
  return history_rows(db, std::string(kEntryColumns) + "ORDER BY timestamp DESC LIMIT ?1", limit);
}

// The query is bound as a value, never joined into the SQL, but LIKE still reads % and _ in it as
// wildcards: "a_b" also finds "axb". An empty query becomes "%%", which matches every text and so
// gives the newest 50.
std::vector<HistoryEntry> search_history_entries(HistoryDb& db, std::string_view query) {
  const std::string pattern = "%" + std::string(query) + "%";
  return history_rows(db, std::string(kEntryColumns) + "WHERE text LIKE ?1 ORDER BY timestamp DESC LIMIT 50", pattern);
}

// Removes the rows only; the table, its index and the open connection stay ready for the next
// entry.
core::Status clear_history(HistoryDb& db) {
  std::lock_guard lock(db.mutex);
  if (!db.value) return history_closed();
  return db.value->run("DELETE FROM history");
}

}  // namespace murmelle
