#pragma once
// Read-only connections to a store, one per concurrent reader, kept for
// reuse. In WAL mode each sees every transaction committed before its read
// began, and none of them waits for the writer or for another reader.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/error.hpp"
#include "core/sqlite/database.hpp"
#include "core/sqlite/store.hpp"

namespace core::sqlite {

class ReaderPool {
 public:
  // `options` describe the store; the pool opens it read-only and hands each
  // new connection to `prepare` (e.g. for functions of the store's own).
  explicit ReaderPool(StoreOptions options, std::function<Status(Database&)> prepare = {});

  // A connection for one read, back in the pool when the lease ends.
  class Lease {
   public:
    Lease(ReaderPool& pool, Database db) : pool_(&pool), db_(std::move(db)) {}
    Lease(Lease&& other) noexcept : pool_(other.pool_), db_(std::exchange(other.db_, std::nullopt)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Database& operator*() { return *db_; }
    Database* operator->() { return &*db_; }

   private:
    ReaderPool* pool_;
    std::optional<Database> db_;
  };

  // An idle connection, or a new one when every one is in use.
  Result<Lease> lease();

 private:
  void give_back(Database db);

  StoreOptions options_;
  std::function<Status(Database&)> prepare_;
  std::mutex mutex_;
  std::vector<Database> idle_;
};

}  // namespace core::sqlite
