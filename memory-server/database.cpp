/*
 * Prepares connections for the pool and turns failed statements into faults. The time zone belongs
 * to a session, so it is set on every prepared connection, while the schema is made once, under
 * schema_mutex_.
 */
#include "memory-server/database.hpp"

#include "memory-server/schema.hpp"

namespace neurovel {

Database::Database(std::string url, std::size_t connections, std::function<void()> on_ready)
    : on_ready_(std::move(on_ready)),
      pool_(std::move(url), connections, [this](Connection& c) { return prepare(c); }) {}

core::Status Database::prepare(Connection& c) {
  // Times in answers and "today" in counts are UTC, whatever the server's zone.
  if (auto utc = c.execute("SET TIME ZONE 'UTC'"); !utc) return utc;
  if (ready_.load()) return {};
  std::lock_guard lock(schema_mutex_);
  // Another connection may have made the schema while this one waited for the lock.
  if (ready_.load()) return {};
  if (auto made = make_schema(c); !made) return made;
  // Set only after success, so a failed attempt is repeated by the next connection.
  ready_.store(true);
  if (on_ready_) on_ready_();
  return {};
}

Outcome<Rows> query(Connection& c, std::string_view sql, const std::vector<Param>& params) {
  auto rows = c.query(sql, params);
  if (rows) return std::move(*rows);
  if (!c.healthy()) return refuse(503, "database unavailable: " + rows.error().message());
  return refuse(500, "database: " + rows.error().message());
}

}  // namespace neurovel
