#pragma once
// A small pool of PostgreSQL connections. A checkout blocks while every
// connection is lent out (up to a time limit); connections are made when
// first needed, so a database that comes up after the program is found by
// the next checkout, and one that was lost is replaced.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.hpp"
#include "core/pg/connection.hpp"

namespace core::pg {

class Pool {
 public:
  // `prepare` runs on every new connection before it is lent (say, to make
  // the schema); its error drops the connection and fails the checkout.
  Pool(std::string conninfo, std::size_t size, std::function<Status(Connection&)> prepare = {});
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A connection on loan; it goes back to the pool when the lease ends,
  // unless it has been lost.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : pool_(other.pool_), conn_(std::move(other.conn_)) { other.pool_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return *conn_; }
    Connection* operator->() { return &*conn_; }

   private:
    friend class Pool;
    Lease(Pool* pool, Connection conn) : pool_(pool), conn_(std::move(conn)) {}
    Pool* pool_;
    std::optional<Connection> conn_;
  };

  // Errors: the connection's ("cannot connect to PostgreSQL: ..."), or
  // "no database connection free within <n> ms".
  Result<Lease> acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));

 private:
  void give_back(std::optional<Connection> conn);

  std::string conninfo_;
  std::size_t size_;
  std::function<Status(Connection&)> prepare_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Connection> idle_;
  std::size_t lent_ = 0;  // connections out on loan or being made
};

}  // namespace core::pg
