#pragma once
// The memory database as the routes use it: a small pool on DATABASE_URL
// whose first connection makes the schema. The server starts whether or not
// the database is up; until a request connects, the routes that need it
// answer 503.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/pg/connection.hpp"
#include "core/pg/pool.hpp"
#include "memory-server/fault.hpp"

namespace neurovel {

using core::pg::Connection;
using core::pg::Param;
using core::pg::Rows;

class Database {
 public:
  // `on_ready` runs once, when the schema has been made.
  Database(std::string url, std::size_t connections, std::function<void()> on_ready);

  // `work(Connection&)` on a connection of the pool; 503 when none can be had.
  template <class F>
  auto run(F&& work) -> decltype(work(std::declval<Connection&>())) {
    auto lease = pool_.acquire();
    if (!lease) return refuse(503, "database unavailable: " + lease.error().message());
    return work(**lease);
  }

  // Whether the schema has been made: the database was reached at least once.
  bool reached() const { return ready_.load(); }

 private:
  core::Status prepare(Connection& c);

  std::mutex schema_mutex_;
  std::atomic<bool> ready_{false};
  std::function<void()> on_ready_;
  core::pg::Pool pool_;
};

// One statement; its failure a fault: 503 when the connection is lost on
// the way, else 500 with the server's text.
Outcome<Rows> query(Connection& c, std::string_view sql, const std::vector<Param>& params = {});

// `body()` between BEGIN and COMMIT; a fault from it rolls back.
template <class F>
auto transaction(Connection& c, F&& body) -> decltype(body()) {
  if (auto begun = query(c, "BEGIN"); !begun) return std::unexpected(begun.error());
  auto result = body();
  if (!result) {
    (void)c.execute("ROLLBACK");
    return result;
  }
  if (auto done = query(c, "COMMIT"); !done) return std::unexpected(done.error());
  return result;
}

}  // namespace neurovel
