/*
 * Lends connections under one mutex, counting loans and idle ones against the size limit. A
 * checkout reserves its slot, then reuses the last returned connection or opens one. A lease's
 * destructor gives the slot back through a plain pointer, so the pool must outlive its leases.
 */
#include "core/pg/pool.hpp"

namespace core::pg {

Pool::Pool(std::string conninfo, std::size_t size, std::function<Status(Connection&)> prepare)
    : conninfo_(std::move(conninfo)), size_(size == 0 ? 1 : size), prepare_(std::move(prepare)) {}

Pool::Lease::~Lease() {
  if (pool_) pool_->give_back(std::move(conn_));
}

void Pool::give_back(std::optional<Connection> conn) {
  {
    std::lock_guard lock(mutex_);
    --lent_;
    // A lost connection is dropped, but its slot is free again, so a later checkout can open
    // another.
    if (conn && conn->healthy()) idle_.push_back(std::move(*conn));
  }
  freed_.notify_one();
}

Result<Pool::Lease> Pool::acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!freed_.wait_for(lock, wait, [&] { return !idle_.empty() || lent_ + idle_.size() < size_; }))
    return fail("no database connection free within " + std::to_string(wait.count()) + " ms");
  // Counted before the lock is released, so connects in progress cannot push the total past size_.
  ++lent_;
  if (!idle_.empty()) {
    Connection c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(c));
  }
  lock.unlock();
  // Made outside the lock: a slow or refused connect must not hold up
  // the returns of the others.
  auto made = Connection::open(conninfo_);
  if (made && prepare_) {
    if (auto ready = prepare_(*made); !ready) made = std::unexpected(ready.error());
  }
  if (!made) {
    // Frees the slot reserved above; otherwise one failed connect would block a pool of size 1 for
    // good.
    give_back(std::nullopt);
    return std::unexpected(made.error());
  }
  return Lease(this, std::move(*made));
}

}  // namespace core::pg
