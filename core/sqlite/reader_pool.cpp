/*
 * Leases out read-only connections: an idle one when there is one, else a new one, opened and
 * prepared after the mutex is released so that a slow open holds up no other reader.
 */
#include "core/sqlite/reader_pool.hpp"

namespace core::sqlite {

// Readers keep no more idle connections than this; more are closed when given back.
constexpr std::size_t kMaxIdle = 8;

ReaderPool::ReaderPool(StoreOptions options, std::function<Status(Database&)> prepare)
    : options_(std::move(options)), prepare_(std::move(prepare)) {
  options_.mode = OpenMode::read_only;
  options_.schema = {};
  options_.migrations.clear();
}

// A moved-from lease holds no connection and gives nothing back. The lease keeps a plain pointer,
// so the pool must outlive it.
ReaderPool::Lease::~Lease() {
  if (db_) pool_->give_back(std::move(*db_));
}

Result<ReaderPool::Lease> ReaderPool::lease() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      Lease lease(*this, std::move(idle_.back()));
      idle_.pop_back();
      return lease;
    }
  }
  auto db = open_store(options_);
  if (!db) return std::unexpected(db.error());
  if (prepare_)
    if (auto ready = prepare_(*db); !ready) return std::unexpected(ready.error());
  return Lease(*this, std::move(*db));
}

void ReaderPool::give_back(Database db) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(db));
}

}  // namespace core::sqlite
